// The two windows named WinBRasi1: the entry browse (BR_ASI1) and the entry
// viewer (BR_TOLMOASI).
#include "journal/winbrasi1_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "core/regeneration.h"
#include "journal/br_tolmoasi_window.h"
#include "screenshots/journal_screenshots.h"
#include "journal/posting.h"
#include "storage/cursor.h"
#include "support/qt_print.h"
#include "support/test_support.h"
#include "ui/scripted_dialogs.h"
#include "ui/table_browse.h"
#include "ui/ui_test_app.h"
#include "support/values.h"

namespace tolmo::journal {
namespace {

using ui::MessageKind;

using tolmo::test::A;

// A program folder "QUELVORA" with the registry and company-year 1
// ("TOLMO001", 2024), and a company folder of the outside package beside it
// ("GRUPOSP/CONTAB/EMP001" with its registry in "GRUPOSP/CONTAB/EMP").
class EntryWindowsTest : public ::testing::Test {
 protected:
  // Builds two independent data sets. The first is the program folder with its EMPRESA registry
  // and company-year 1, holding journal entries 2, 3 and 4 plus a closing entry. The second is the
  // outside package, with its own registry, SUBCTA and DIARIO files. Tables are closed after each
  // block so the windows and probes open the files fresh.
  void SetUp() override {
    test::UiApp();
    // ADD_FAILURE records an unexpected or mismatched dialog as a test failure but lets the test
    // go on, so one stray message box does not hide later checks.
    dialogs.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    const QString root = QString::fromStdString(dir.path().string());
    program = QDir(root).filePath("QUELVORA");
    company = QDir(program).filePath("TOLMO001");
    QDir().mkpath(company);
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = program;
    c.company_folder = company;
    // The ASSERT stops SetUp at the first table that cannot be regenerated, and the streamed name
    // tells which of the four it was.
    for (const char* t : {"EMPRESA", "CUENTAS", "APUNTES", "CIERRE"}) ASSERT_TRUE(core::W_REGFICCONTA(t, c)) << t;
    core::Table* e = ws.ABRIRDBF("EMPRESA", "", "", "shared", program);
    ASSERT_TRUE(e && e->Append());
    EXPECT_TRUE(e->SetNumber("NEMP", 1));
    EXPECT_TRUE(e->SetText("EMP", "Talleres Ruiz"));
    EXPECT_TRUE(e->SetNumber("EJERCICIO", 2024));
    EXPECT_TRUE(e->SetText("RUTA", "TOLMO001"));
    EXPECT_TRUE(e->Commit());
    e->Unlock();
    // The registry row is committed, unlocked and closed before the workspace is switched to the
    // company folder, so the later opens of EMPRESA find the row on disk.
    ws.CLOSETABLES();
    ws.SetCompanyFolder(company);
    // The BR_ASI1 calls below pass an empty folder argument and this session, so RUTAEMP is the
    // only place the company folder reaches them.
    session.RUTAEMP = company;
    for (auto [code, name] : {std::pair{57000001, "Caja"}, std::pair{70000001, "Ventas"}}) {
      core::Table* t = ws.ABRIRDBF("CUENTAS", "", "", "shared", company, 1);
      ASSERT_TRUE(t && t->Append());
      EXPECT_TRUE(t->SetNumber("CODCTA", code));
      EXPECT_TRUE(t->SetText("NOMCTA", name));
      EXPECT_TRUE(t->Commit());
      t->Unlock();
    }
    // Entry 2 is balanced, with 1234.5 on each side over two lines. Entry 3 has a single debit of
    // 10, so the viewer's difference is 10. Entry 4 has a single credit of 5. APUNTES therefore
    // holds 4 lines, and entry 3 sits on row 2.
    Post(JournalTable::kApuntes, 2, QDate(2024, 1, 10),
         {{57000001, "Venta contado", A("1234.5"), {}}, {70000001, "Venta contado", {}, A("1234.5")}});
    Post(JournalTable::kApuntes, 3, QDate(2024, 1, 11), {{57000001, "Descuadre", A("10"), {}}});
    Post(JournalTable::kApuntes, 4, QDate(2024, 1, 12), {{70000001, "Abono", {}, A("5")}});
    // The closing entry goes to CIERRE, not APUNTES, so the APUNTES browse never shows it and the
    // viewer finds nothing for it.
    Post(JournalTable::kCierre, 999001, QDate(2024, 12, 31), {{57000001, "Ajuste", A("1"), {}}});
    ws.CLOSETABLES();

    // The outside package keeps company data in EMP001 and its registry in the sibling EMP folder.
    // The viewer test expects the heading to come from that registry.
    outside = QDir(root).filePath("GRUPOSP/CONTAB/EMP001");
    const QString registry = QDir(root).filePath("GRUPOSP/CONTAB/EMP");
    QDir().mkpath(outside);
    QDir().mkpath(registry);
    // Each field is given as name, dBase type letter, width and decimals, and each index tag as
    // tag name and key expression.
    MakeTable(registry, "EMPRESA", {{"COD", 'C', 5, 0}, {"NOMBRE", 'C', 40, 0}, {"EJERCICIO", 'N', 4, 0}},
              {{"COD", "COD"}});
    MakeTable(outside, "SUBCTA", {{"COD", 'C', 12, 0}, {"TITULO", 'C', 30, 0}}, {{"COD", "COD"}});
    MakeTable(outside, "DIARIO",
              {{"ASIEN", 'N', 6, 0}, {"FECHA", 'D', 8, 0}, {"SUBCTA", 'C', 12, 0}, {"CONCEPTO", 'C', 25, 0},
               {"EURODEBE", 'N', 16, 2}, {"EUROHABER", 'N', 16, 2}},
              {{"SUBCTA", "SUBCTA"}, {"FECHA", "DTOS(FECHA)"}, {"ASIEN", "ASIEN"}});
    core::Table* r = ws.ABRIRDBF("EMPRESA", "", "PKGEMP", "shared", registry);
    ASSERT_TRUE(r && r->Append());
    EXPECT_TRUE(r->SetText("COD", "001"));
    EXPECT_TRUE(r->SetText("NOMBRE", "Bodegas Sur"));
    // EJERCICIO 2023 together with NOMBRE produces the viewer heading "Bodegas Sur 2023".
    EXPECT_TRUE(r->SetNumber("EJERCICIO", 2023));
    EXPECT_TRUE(r->Commit());
    r->Unlock();
    core::Table* s = ws.ABRIRDBF("SUBCTA", "", "", "shared", outside);
    ASSERT_TRUE(s && s->Append());
    EXPECT_TRUE(s->SetText("COD", "5700000001"));
    EXPECT_TRUE(s->SetText("TITULO", "Caja central"));
    EXPECT_TRUE(s->Commit());
    s->Unlock();
    core::Table* d = ws.ABRIRDBF("DIARIO", "", "", "shared", outside);
    // Entry 7 balances 20 against 20, but its second account has no SUBCTA row, so its account
    // name comes back empty. Entry 8 is a separate one-line entry that shows a date change on
    // entry 7 leaves other entries alone.
    for (auto [asien, account, text, debit, credit] :
         {std::tuple{7, "5700000001", "Cobro", "20", "0"}, std::tuple{7, "4300000009", "Cobro", "0", "20"},
          std::tuple{8, "5700000001", "Otro", "3", "0"}}) {
      ASSERT_TRUE(d && d->Append());
      EXPECT_TRUE(d->SetNumber("ASIEN", asien));
      // Every outside line starts on the same date, so any date that differs afterwards was
      // written by the viewer.
      EXPECT_TRUE(d->SetDate("FECHA", QDate(2023, 5, 4)));
      EXPECT_TRUE(d->SetText("SUBCTA", account));
      EXPECT_TRUE(d->SetText("CONCEPTO", text));
      EXPECT_TRUE(d->SetNumber("EURODEBE", A(debit)));
      EXPECT_TRUE(d->SetNumber("EUROHABER", A(credit)));
      EXPECT_TRUE(d->Commit());
      d->Unlock();
    }
    ws.CLOSETABLES();
  }
  // Closes anything a test left open in ws before the fixture's members are destroyed.
  void TearDown() override { ws.CLOSETABLES(); }

  // An ASSERT inside this void helper only returns from the helper. SetUp keeps running after a
  // failed MakeTable, but the failure is still recorded.
  static void MakeTable(const QString& folder, const char* name, const std::vector<storage::FieldSpec>& fields,
                        const std::vector<storage::TagDefinition>& tags) {
    const std::string path = QDir(folder).filePath(QString(name) + ".DBF").toStdString();
    ASSERT_TRUE(storage::DbfTable::Create(path, fields).ok());
    std::unique_ptr<storage::Cursor> c;
    // The index is built through an exclusive cursor opened on the freshly created file. The
    // cursor is released when the function returns.
    ASSERT_TRUE(storage::Cursor::Open(path, storage::OpenMode::kExclusive, &c).ok());
    ASSERT_TRUE(c->CreateIndex(QDir(folder).filePath(QString(name) + ".CDX").toStdString(), tags).ok());
  }

  // Writes a whole entry by number into APUNTES or CIERRE of the company folder, with company 1.
  // Used both in SetUp and by a duplication callback during a test.
  void Post(JournalTable table, int64_t number, const QDate& date, const std::vector<JournalLine>& lines) {
    JournalTarget target;
    target.folder = company;
    target.table = table;
    Entry e;
    e.date = date;
    e.lines = lines;
    e.company = 1;
    ASSERT_TRUE(ReplaceEntry(ws, target, number, e).ok());
  }

  // Reads through its own Workspace, so the lines come from what was written to disk and not from
  // tables that ws or a window still holds open.
  std::vector<StoredLine> Stored(int64_t number) {
    core::Workspace probe;
    JournalTarget target;
    target.folder = company;
    return ReadEntry(probe, target, number);
  }
  Amount Saldo(int64_t code) {
    core::Workspace probe;
    core::Table* t = probe.ABRIRDBF("CUENTAS", "", "", "shared", company, 1);
    // -1 is returned when CUENTAS cannot be opened or the account is not found, so such a case
    // fails the equality check instead of passing silently.
    return t && t->Seek(code) ? t->Number("SALDO") : A("-1");
  }
  // CONCEPTO and FECHA of the outside journal's lines, in file order.
  std::vector<std::pair<QString, QDate>> OutsideLines() {
    core::Workspace probe;
    core::Table* d = probe.ABRIRDBF("DIARIO", "", "", "shared", outside, 0);
    std::vector<std::pair<QString, QDate>> out;
    for (d->GoTop(); !d->eof(); d->Skip()) out.emplace_back(d->Text("CONCEPTO"), d->Date("FECHA"));
    return out;
  }

  QString Shown(ui::TableBrowse* b, int row, int column) {
    // Reads the text exactly as the browse formats it for display, so dates and amounts are
    // compared in their on-screen form.
    return b->model()->index(row, column).data(Qt::DisplayRole).toString();
  }
  QColor Background(ui::TableBrowse* b, int row) {
    return b->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
  }

  // Runs `act` on the first visible top-level window of type W once the
  // modal loop has started; whether it was found.
  template <typename W>
  static void WhenShown(bool* seen, std::function<void(W*)> act) {
    // A zero-delay timer fires only once an event loop runs, here the modal loop started by
    // BR_ASI1 or BR_TOLMOASI. The lambda therefore runs while the dialog is open. When no visible
    // window of type W exists, `seen` stays false and nothing is done.
    QTimer::singleShot(0, [seen, act] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* w = qobject_cast<W*>(top); w != nullptr && w->isVisible()) {
          *seen = true;
          act(w);
          return;
        }
      }
    });
  }

  test::TempFolder dir;
  QString program, company, outside;
  core::Session session;
  core::Workspace ws;
  ui::ScriptedDialogs dialogs;
  ui::ScopedDialogs installed{dialogs};
};

TEST_F(EntryWindowsTest, BrowseStartsOnTheEntryAndColoursEntriesByNumber) {
  WinBRasi1 w(company, "APUNTES", 3);
  EXPECT_EQ(w.windowTitle(), "Consulta de asientos");
  EXPECT_EQ(w.size(), QSize(735, 500));
  ui::TableBrowse* b = w.browse();
  // The four rows are entry 2 on rows 0 and 1, then entries 3 and 4. Starting on entry 3 puts the
  // current row at 2.
  ASSERT_EQ(b->model()->rowCount(), 4);
  QStringList headings;
  for (int c = 0; c < 6; ++c) headings << b->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headings, QStringList({"Asiento", "Fecha", "Cuenta", "Apunte", "Debe", "Haber"}));
  EXPECT_EQ(b->columnWidth(1), 85);
  EXPECT_EQ(b->currentIndex().row(), 2);
  EXPECT_EQ(w.SelectedEntry(), 3);
  EXPECT_EQ(Shown(b, 0, 0), "2");
  // Dates show as day-month-year with dashes. Amounts use a dot for thousands and a comma for
  // decimals, so 1234.5 shows as "1.234,50".
  EXPECT_EQ(Shown(b, 0, 1), "10-01-2024");
  EXPECT_EQ(Shown(b, 0, 2), "57000001");
  EXPECT_EQ(Shown(b, 0, 4), "1.234,50");
  EXPECT_EQ(Shown(b, 1, 5), "1.234,50");
  // Colour follows the entry number's parity, not the row. Both lines of entry 2 are blue; entry
  // 3, on row 2, is green.
  EXPECT_EQ(Background(b, 0), QColor(200, 200, 255));  // even entry
  EXPECT_EQ(Background(b, 1), QColor(200, 200, 255));
  EXPECT_EQ(Background(b, 2), QColor(200, 255, 200));  // odd entry
  EXPECT_EQ(w.focusWidget(), w.findChild<QLineEdit*>("T_BuscarNom"));

  // An entry that does not exist: the last line.
  WinBRasi1 missing(company, "APUNTES", 99);
  // When the requested entry is absent, the browse settles on the last row (3) rather than the
  // first.
  EXPECT_EQ(missing.browse()->currentIndex().row(), 3);
  // The closing table.
  WinBRasi1 closing(company, "CIERRE", 999001);
  EXPECT_EQ(closing.SelectedEntry(), 999001);
}

TEST_F(EntryWindowsTest, TypedNumberMovesTheBrowseAndTheChoiceGoesToTheCaller) {
  QWidget caller;
  caller.setObjectName("Llamador");
  auto* box = new QLineEdit(&caller);
  box->setObjectName("T_Asiento");
  bool seen = false;
  WhenShown<WinBRasi1>(&seen, [](WinBRasi1* w) {
    auto* search = w->findChild<QLineEdit*>("T_BuscarNom");
    // "77" matches no entry, so the selection stays on entry 4, where the browse started. After
    // clearing, "2" moves it to entry 2.
    QTest::keyClicks(search, "77");  // not there: stays
    EXPECT_EQ(w->SelectedEntry(), 4);
    search->clear();
    QTest::keyClicks(search, "2");
    EXPECT_EQ(w->SelectedEntry(), 2);
    QTest::keyClick(w->browse(), Qt::Key_Return);
  });
  // Return in the browse accepts the dialog. BR_ASI1 then yields 2 and writes it into the caller's
  // child named T_Asiento, which is checked below.
  EXPECT_EQ(BR_ASI1(session, {}, 4, &caller, "T_Asiento"), std::optional<int64_t>(2));
  EXPECT_TRUE(seen);
  EXPECT_EQ(box->text(), "2");

  // Closed without a choice: nothing is written.
  box->setText("4");
  seen = false;
  // Rejecting gives no choice, so BR_ASI1 returns nullopt and the box keeps the "4" set just
  // before.
  WhenShown<WinBRasi1>(&seen, [](WinBRasi1* w) { w->reject(); });
  EXPECT_EQ(BR_ASI1(session, {}, 3, &caller, "T_Asiento"), std::nullopt);
  EXPECT_TRUE(seen);
  EXPECT_EQ(box->text(), "4");
}

TEST_F(EntryWindowsTest, BrowseCopiesTheLineTextAndHandsDuplicationOn) {
  {
    WinBRasi1 w(company, "APUNTES", 3);
    dialogs.ExpectMessage(MessageKind::kInfo, "Descuadre").Title("Texto del portapapeles");
    // The text copied is the current line's description, entry 3's "Descuadre". It is also shown
    // in an info message titled for the clipboard.
    EXPECT_EQ(w.CopyDescription(), "Descuadre");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Descuadre");

    dialogs.ExpectMessage(MessageKind::kInfo, "La duplicacion de asientos no esta disponible");
    w.DuplicateEntry();
  }

  std::vector<std::tuple<QString, int64_t, int>> calls;
  ui::WindowServices services;
  // The first call posts entry 5 and returns its number. The second returns 0, as when the user
  // leaves without duplicating.
  services.duplicate_entry = [&](const QString& folder, int64_t number, int company_number) -> int64_t {
    calls.emplace_back(folder, number, company_number);
    if (calls.size() > 1) return 0;  // the user left without duplicating
    Post(JournalTable::kApuntes, 5, QDate(2024, 1, 13), {{57000001, "Copia", A("10"), {}}});
    return 5;
  };
  WinBRasi1 w(company, "APUNTES", 3, services);
  w.DuplicateEntry();
  EXPECT_EQ(w.SelectedEntry(), 5);
  // Returning 5 makes the browse reload to five rows and select the new entry. After the 0 from
  // the second call, the selection stays on entry 2.
  EXPECT_EQ(w.browse()->model()->rowCount(), 5);
  w.GoToEntry(2);
  w.DuplicateEntry();
  EXPECT_EQ(w.SelectedEntry(), 2);
  ASSERT_EQ(calls.size(), 2u);
  // The first call receives the window's folder, the entry selected at that moment (3), and 0 as
  // the company number.
  EXPECT_EQ(calls[0], std::make_tuple(company, int64_t{3}, 0));
}

TEST_F(EntryWindowsTest, BrowseShowsTheOutsidePackagesJournal) {
  // Opening on the outside folder switches the browse to DIARIO. Its three lines are entries 7, 7
  // and 8, with CONCEPTO in the Apunte column.
  WinBRasi1 w(outside, "APUNTES", 8);
  ASSERT_TRUE(w.outside_package());
  ui::TableBrowse* b = w.browse();
  ASSERT_EQ(b->model()->rowCount(), 3);
  EXPECT_EQ(w.SelectedEntry(), 8);
  EXPECT_EQ(Shown(b, 0, 0), "7");
  EXPECT_EQ(Shown(b, 0, 2), "5700000001");
  EXPECT_EQ(Shown(b, 1, 3), "Cobro");
  EXPECT_EQ(Shown(b, 1, 5), "20,00");
  // The same parity rule applies here: entry 7 is odd and green, entry 8 is even and blue.
  EXPECT_EQ(Background(b, 0), QColor(200, 255, 200));
  EXPECT_EQ(Background(b, 2), QColor(200, 200, 255));
}

TEST_F(EntryWindowsTest, ViewerFindsTheCompanyFolderThroughTheRegistry) {
  // With company "1", the company folder and the program folder both resolve to the same data
  // folder and the same heading.
  for (const QString& folder : {company, program}) {
    SCOPED_TRACE(folder.toStdString());
    const ViewerEntry e = ReadViewerEntry(folder, 2, "1");
    EXPECT_EQ(e.heading, "Talleres Ruiz 2024");
    EXPECT_EQ(QDir(e.data_folder).canonicalPath(), QDir(company).canonicalPath());
    ASSERT_EQ(e.lines.size(), 2u);
    EXPECT_EQ(e.lines[0].account, "57000001");
    EXPECT_EQ(e.lines[0].account_name, "Caja");
    EXPECT_EQ(e.lines[1].account_name, "Ventas");
    EXPECT_EQ(e.lines[1].credit, A("1234.5"));
    EXPECT_TRUE(e.difference.IsZero());
  }
  // Company 0: the folder itself, no heading.
  const ViewerEntry own = ReadViewerEntry(company, 3, "0");
  EXPECT_EQ(own.heading, "");
  EXPECT_EQ(own.difference, A("10"));
  // CIERRE is not read; a folder without a journal shows nothing.
  EXPECT_TRUE(ReadViewerEntry(company, 999001, "1").empty());
  // The program folder has no APUNTES of its own, so with "0" nothing is found.
  EXPECT_TRUE(ReadViewerEntry(program, 2, "0").empty());

  bool seen = false;
  WhenShown<EntryViewer>(&seen, [](EntryViewer* v) { v->reject(); });
  // An empty entry opens no window. The processEvents afterwards runs the pending timer now, so it
  // cannot fire inside a later test.
  BR_TOLMOASI(company, 999001, "1");
  EXPECT_FALSE(seen) << "nothing to show, no window";
  QCoreApplication::processEvents();
}

TEST_F(EntryWindowsTest, ViewerWindowShowsTheEntry) {
  EntryViewer v(ReadViewerEntry(company, 3, "1"));
  EXPECT_EQ(v.objectName(), "WinBRasi1");
  EXPECT_EQ(v.windowTitle(), "Consulta de asientos");
  EXPECT_EQ(v.size(), QSize(750, 450));
  EXPECT_EQ(v.findChild<QLineEdit*>("T_Asiento")->text(), "3");
  // T_Cuadre shows the entry's difference, 10 for the one-sided entry 3.
  EXPECT_EQ(v.findChild<QLineEdit*>("T_Cuadre")->text(), "10,00");
  EXPECT_EQ(v.date_picker()->date(), QDate(2024, 1, 11));
  QTableWidget* g = v.grid();
  QStringList headings;
  for (int c = 0; c < g->columnCount(); ++c) headings << g->horizontalHeaderItem(c)->text();
  EXPECT_EQ(headings, QStringList({"Cuenta", "Descripcion cuenta", "Descripcion apunte", "Debe", "Haber"}));
  EXPECT_EQ(g->item(0, 2)->text(), "Descuadre");
}

TEST_F(EntryWindowsTest, ViewerChangesDateAndTextsButNeverTheBalances) {
  // Caja's balance is taken before any change, to show that later edits to texts and dates never
  // touch CUENTAS balances.
  const Amount caja = Saldo(57000001);
  EntryViewer v(ReadViewerEntry(company, 2, "1"));
  v.grid()->item(1, 2)->setText("Venta revisada");
  dialogs.ExpectQuestion("¿Desea modificar la descripcion de los asientos?", false);
  // Answering no writes nothing, and the stored text stays "Venta contado".
  EXPECT_FALSE(v.ChangeDescriptions());
  EXPECT_EQ(Stored(2)[1].line.text, "Venta contado");
  dialogs.ExpectQuestion("¿Desea modificar la descripcion de los asientos?", true);
  EXPECT_TRUE(v.ChangeDescriptions());
  // A wait message is shown during the write and closed afterwards. Only the edited row 1 changes.
  EXPECT_EQ(dialogs.wait_texts().last(), "Modificando asiento....");
  EXPECT_FALSE(dialogs.waiting());
  auto lines = Stored(2);
  EXPECT_EQ(lines[0].line.text, "Venta contado");
  EXPECT_EQ(lines[1].line.text, "Venta revisada");

  v.date_picker()->setDate(QDate(2023, 12, 30));
  dialogs.ExpectQuestion("¿Desea modificar la fecha de los asientos?", true);
  dialogs.ExpectMessage(MessageKind::kStop, "La fecha del asiento esta fuera del ejercicio");
  // 2023-12-30 lies outside the 2024 fiscal year. After the stop message, nothing is written and
  // no wait message stays open.
  EXPECT_FALSE(v.ChangeDate());
  EXPECT_FALSE(dialogs.waiting());
  EXPECT_EQ(Stored(2)[0].date, QDate(2024, 1, 10));

  v.date_picker()->setDate(QDate(2024, 2, 29));
  dialogs.ExpectQuestion("¿Desea modificar la fecha de los asientos?", true);
  // 29 February 2024 is valid in a leap year. Both lines get the new date while keeping their
  // amounts.
  EXPECT_TRUE(v.ChangeDate());
  lines = Stored(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].date, QDate(2024, 2, 29));
  EXPECT_EQ(lines[1].date, QDate(2024, 2, 29));
  EXPECT_EQ(lines[1].line.credit, A("1234.5"));
  EXPECT_EQ(Saldo(57000001), caja);
}

TEST_F(EntryWindowsTest, ViewerReadsAndChangesTheOutsidePackage) {
  const ViewerEntry e = ReadViewerEntry(outside, 7, "1");
  EXPECT_TRUE(e.outside);
  EXPECT_EQ(e.heading, "Bodegas Sur 2023");
  ASSERT_EQ(e.lines.size(), 2u);
  EXPECT_EQ(e.lines[0].account_name, "Caja central");
  // Account 4300000009 has no SUBCTA row, so its name is empty.
  EXPECT_EQ(e.lines[1].account_name, "");
  EXPECT_EQ(e.lines[1].credit, A("20"));
  EXPECT_TRUE(e.difference.IsZero());

  EntryViewer v(e);
  v.grid()->item(0, 2)->setText("Cobro factura 9");
  dialogs.ExpectQuestion("¿Desea modificar la descripcion de los asientos?", true);
  EXPECT_TRUE(v.ChangeDescriptions());
  v.date_picker()->setDate(QDate(2023, 6, 1));
  dialogs.ExpectQuestion("¿Desea modificar la fecha de los asientos?", true);
  EXPECT_TRUE(v.ChangeDate());
  const auto lines = OutsideLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::make_pair(QString("Cobro factura 9"), QDate(2023, 6, 1)));
  EXPECT_EQ(lines[1], std::make_pair(QString("Cobro"), QDate(2023, 6, 1)));
  // Only entry 7's two lines take the new date. Entry 8 keeps 2023-05-04, while file order stays
  // the same.
  EXPECT_EQ(lines[2], std::make_pair(QString("Otro"), QDate(2023, 5, 4))) << "another entry";
}

TEST_F(EntryWindowsTest, JournalWindowsAreSavedAsPicturesAtTheirSizes) {
  // The screenshots take their company context from the session, so a program folder, its ini file
  // and company-year 1 are set up first.
  session.SetProgramFolder(program, program + "/quelvora.ini");
  core::CompanyYear year;
  year.number = 1;
  year.name = "Talleres Ruiz";
  year.year = 2024;
  year.folder = "TOLMO001";
  session.SelectCompany(year);
  // The third account, 47700001, has no CUENTAS row from SetUp.
  Post(JournalTable::kApuntes, 5, QDate(2024, 2, 3),
       {{57000001, "Cobro factura 2024/0017", A("1512.4"), {}},
        {70000001, "Cobro factura 2024/0017", {}, A("1250")},
        {47700001, "IVA repercutido 21%", {}, A("262.4")}});
  ws.CLOSETABLES();
  // TOLMO_SHOTS keeps the pictures somewhere to look at.
  test::TempFolder shots;
  // TOLMO_SHOTS, when set, keeps the pictures. Otherwise they go to a temporary folder.
  const QString out = qEnvironmentVariableIsSet("TOLMO_SHOTS") ? qEnvironmentVariable("TOLMO_SHOTS")
                                                                 : QString::fromStdString(shots.path().string());
  const QStringList files = SaveJournalScreenshots(session, ws, out);
  ASSERT_EQ(files.size(), 5) << files.join(", ").toStdString();
  EXPECT_TRUE(files[2].endsWith("WinAsiDat1_asiento.png"));
  const QSize sizes[] = {{800, 600}, {800, 600}, {800, 600}, {735, 500}, {750, 450}};
  for (int i = 0; i < 5; ++i) {
    const QImage image(files[i]);
    // Dividing by devicePixelRatio compares logical sizes, so high-DPI rendering still matches.
    // Entries 4 and 5 are the browse's 735x500 and the viewer's 750x450.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), sizes[i]) << files[i].toStdString();
  }
}

}  // namespace
}  // namespace tolmo::journal
