// A small company for the remittance tests: company-years 1 (2025) and 2
// (2026) chained, each with its chart, journal, invoice, settlement and
// remittance tables; the session on year 2026. Helpers write accounts,
// issued and received invoices and remittance lines straight into the
// tables, as another copy of the program or the companion program would.
#pragma once

#include <gtest/gtest.h>

#include <QDir>

#include "core/regeneration.h"
#include "core/session.h"
#include "core/workspace.h"
#include "remittances/remittance.h"
#include "support/qt_print.h"
#include "support/test_support.h"

namespace tolmo::remittances::testing {

inline Amount A(const char* text) { return *Amount::Parse(text); }
inline QDate D(int d, int m, int y) { return QDate(y, m, d); }

class RemittanceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    program = QDir::toNativeSeparators(QString::fromStdString(dir.path().string()));
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = program;
    c.company_folder = program;
    ASSERT_TRUE(core::W_REGFICCONTA("EMPRESA", c));
    AddCompany(1, 2025, 0, 2);
    AddCompany(2, 2026, 1, 0);
    for (int n : {1, 2}) {
      c.company_folder = Folder(n);
      QDir().mkpath(c.company_folder);
      for (const char* t : {"CUENTAS", "APUNTES", "CIERRE", "FAC92", "COBROS", "FACREB", "FACVTO", "PAGOS",
                            "REMESA", "REMLIN"})
        ASSERT_TRUE(core::W_REGFICCONTA(t, c)) << t;
    }
    ws.CLOSETABLES();
    session.RUTAPROGRAMA = program;
    session.RUTAEMPRESA = Folder(2);
    session.NUMEMP = 2;
    session.EJERANY = 2026;
    session.RECNOEMPRESA = 2;
    session.DMA1 = D(1, 1, 2026);
    session.DMA2 = D(31, 12, 2026);
    ws.SetCompanyFolder(Folder(2));
    AddAccount(2, 57200001, "BANCO UNO", "2100-0418-45-0200051332");
    AddAccount(2, 43000001, "CLIENTE UNO", "0049-1500-05-1234567890", "28001", "MADRID");
    AddAccount(2, 43000002, "CLIENTE DOS", "2085-0103-92-0300731702", "41001", "SEVILLA");
    AddAccount(2, 40000001, "PROVEEDOR UNO", "0182-2370-41-0201514455", "08001", "BARCELONA");
  }
  void TearDown() override { ws.CLOSETABLES(); }

  QString Folder(int n) const {
    return QDir::toNativeSeparators(QDir(program).filePath(QStringLiteral("TOLMO%1").arg(n, 3, 10, QLatin1Char('0'))));
  }

  void AddCompany(int n, int year, int ant, int sig) {
    core::Table* t = ws.ABRIRDBF("EMPRESA", QString(), "EMPRESA", "shared", program);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetNumber("NEMP", n) && t->SetText("EMP", "ALFA SL") && t->SetNumber("EJERCICIO", year) &&
                t->SetNumber("NEMPANT", ant) && t->SetNumber("NEMPSIG", sig) &&
                t->SetText("RUTA", QStringLiteral("TOLMO%1").arg(n, 3, 10, QLatin1Char('0'))) &&
                t->SetText("CIF", "B-12345674") && t->SetText("DIRECCION", "CALLE MAYOR 1") &&
                t->SetText("CODPOS", "28013") && t->SetText("POBLACION", "MADRID"));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
  }

  void AddAccount(int company, int64_t code, const char* name, const char* bank = "", const char* codpos = "",
                  const char* town = "") {
    core::Table* t = ws.ABRIRDBF("CUENTAS", QString(), "CUENTAS_F", "shared", Folder(company));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetNumber("CODCTA", code) && t->SetText("NOMCTA", name) && t->SetText("BANCTA", bank) &&
                t->SetText("CODPOS", codpos) && t->SetText("POBCTA", town));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    ws.Close("CUENTAS_F");
  }

  // An issued invoice as the companion program writes it (no due dates:
  // payment form 0).
  void AddIssued(int company, const char* series, int64_t number, const QDate& date, int64_t account,
                 const char* customer, const char* total, const char* pending, int payment_form = 0,
                 const char* payment_days = "0000") {
    core::Table* t = ws.ABRIRDBF("FAC92", QString(), "FAC92_F", "shared", Folder(company));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetText("SERFAC", series) && t->SetNumber("NFAC", number) && t->SetDate("FFAC", date) &&
                t->SetText("CLIENTE", customer) && t->SetNumber("CODCTA", account) &&
                t->SetNumber("BIMP", A(total)) && t->SetNumber("TFAC", A(total)) &&
                t->SetNumber("PEND", A(pending)) && t->SetNumber("FPAGO", payment_form) &&
                t->SetText("DPAGO", payment_days) && t->SetNumber("NEMP", company));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    ws.Close("FAC92_F");
  }

  // A remittance line written straight into REMESA of `company`.
  void AddLine(int company, const RemittanceLine& l) {
    core::Table* t = ws.ABRIRDBF("REMESA", QString(), "REMESA_F", "shared", Folder(company));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetNumber("SERIE", l.kind) && t->SetNumber("NREM", l.number) && t->SetNumber("LREM", l.line) &&
                t->SetDate("FREM", l.date) && t->SetNumber("CODBAN", l.bank) &&
                t->SetNumber("TRANOMI", l.transfer_type) && t->SetNumber("NASI", l.entry) &&
                t->SetText("NFRA", l.reference) && t->SetNumber("CODCTA", l.account) &&
                t->SetText("NOMCTA", l.name) && t->SetText("BANCTA", l.bank_account) &&
                t->SetText("TALON", l.cheque) && t->SetDate("FVTO", l.due) && t->SetNumber("IMPORTE", l.amount) &&
                t->SetNumber("NEMPREG", l.company) && t->SetNumber("NREG", l.invoice));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    ws.Close("REMESA_F");
  }

  // A line of remittance (kind, number) dated `date`, bank 57200001.
  static RemittanceLine Line(int kind, int number, int line, const QDate& date, const char* reference,
                             int64_t account, const char* name, const char* amount, const QDate& due) {
    RemittanceLine l;
    l.kind = kind;
    l.number = number;
    l.line = line;
    l.date = date;
    l.bank = 57200001;
    l.reference = QString::fromUtf8(reference);
    l.account = account;
    l.name = QString::fromUtf8(name);
    l.amount = A(amount);
    l.due = due;
    return l;
  }

  test::TempFolder dir;
  QString program;
  core::Workspace ws;
  core::Session session;
};

}  // namespace tolmo::remittances::testing
