#include "screenshots/year_end_screenshots.h"

#include <QDir>

#include "core/new_year.h"
#include "journal/asicie_window.h"
#include "journal/winempsini_window.h"
#include "screenshots/report_screenshots.h"
#include "screenshots/window_shot.h"
#include "ui/winempape_window.h"

namespace tolmo::journal {
namespace {

using screenshots::Save;

}  // namespace

QStringList SaveYearEndScreenshots(core::Session& session, core::Workspace& workspace, const QString& folder) {
  QStringList written;
  {
    AsicieWindow window(session, workspace);
    window.Calculate();
    Save(window, folder, QStringLiteral("W_Imp1_ASICIE.png"), &written);
  }
  QString refusal;
  const std::optional<core::NewYearPlan> plan = core::PlanNewYear(session, workspace, &refusal);
  if (plan) {
    ui::WinEmpApe window(session, workspace, *plan);
    Save(window, folder, QStringLiteral("WinEmpApe.png"), &written);
  }
  std::optional<NextYear> next = FindNextYear(session, workspace, &refusal);
  if (!next && plan) {
    next = NextYear{plan->number, session.NOMEMPRESC.trimmed(), plan->year, plan->folder, QDate(plan->year, 1, 1)};
  }
  if (next) {
    WinEmpSini window(session, workspace, *next);
    Save(window, folder, QStringLiteral("WinEmpSini.png"), &written);
  }
  workspace.CLOSETABLES();
  return written;
}

}  // namespace tolmo::journal
