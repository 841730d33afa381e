// RESVENTA with the type "PYG": the window W_ResVenta ("Resumen de Perdidas
// y ganancias") with the monthly results of a range of fiscal years in the
// grid GR_Resumen, "Mensual" or "Acumulado", and "Hoja Calc", "Grafico" and
// "Imprimir", each of which computes afresh first.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "core/session.h"
#include "core/workspace.h"
#include "statements/chart_window.h"
#include "statements/result_summary.h"

class QLabel;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace tolmo::reports {
class PrintOptionsPanel;
}

namespace tolmo::statements {

class WinResVenta : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 330;

  WinResVenta(const core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);
  ~WinResVenta() override;

  reports::PrintOptionsPanel* panel() const { return panel_; }
  QTableWidget* grid() const { return grid_; }
  const SummaryGrid& summary() const { return summary_; }

  // "Calcular": false after "No hay datos en las fechas introducidas".
  bool Calculate();
  // "Imprimir", "Hoja Calc" (into `folder`, the temporary folder when
  // empty) and "Grafico"; false when nothing was produced.
  bool Print();
  bool Spreadsheet(const QString& folder = {});
  bool Chart(const std::function<void(GraphTest*)>& on_open = nullptr);
  // What "Grafico" hands to GRAF1.
  ChartData ChartOf() const;

 private:
  // Computes and fills the grid; `tell`: says so when there is no year.
  bool Compute(bool tell);
  void FillGrid();
  bool HasData();

  const core::Session& session_;
  core::Workspace& workspace_;
  QTableWidget* grid_ = nullptr;
  QSpinBox* ejer1_ = nullptr;
  QSpinBox* ejer2_ = nullptr;
  QRadioButton* mensual_ = nullptr;
  QRadioButton* acumulado_ = nullptr;
  QProgressBar* progres_ = nullptr;
  QLabel* reading_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
  SummaryGrid summary_;
  int from_year_ = 0, to_year_ = 0;
};

// RESVENTA("PYG"): an open summary window is released first; the new one is
// shown as a child window of `parent`.
WinResVenta* RESVENTA(const core::Session& session, core::Workspace& workspace, QWidget* parent,
                      const QString& type = QStringLiteral("PYG"));

}  // namespace tolmo::statements
