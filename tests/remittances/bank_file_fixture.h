// The company of RemittanceFixture with two remittances ready for the bank
// files: collection 15-REC (two customers, one line linked to an issued
// invoice, one with four concept lines and its account stored as an IBAN)
// and transfer 3-TRF (two lines to one supplier). The expected files built
// by hand from the record layouts live in tests/fixtures/remittances.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "remittances/bank_file_job.h"
#include "remittance_fixture.h"

namespace tolmo::remittances::testing {

// A file of the repository's test data.
inline QString TestData(const QString& relative) {
  return QDir(QStringLiteral(TOLMO_XBASE_FIXTURES)).filePath(QStringLiteral("../") + relative);
}

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class BankFileFixture : public RemittanceFixture {
 protected:
  void SetUp() override {
    RemittanceFixture::SetUp();
    if (HasFatalFailure()) return;
    SetAccount(43000001, "C/ ALCALA 10", "MADRID", "12345678Z");
    SetAccount(43000002, "AVDA. DE LA CONSTITUCIÓN 5", "SEVILLA", "");
    SetAccount(40000001, "RAMBLA 3", "BARCELONA", "A-08000002");
    AddIssued(2, "A", 900, D(15, 1, 2026), 43000001, "CLIENTE UNO", "50", "0");
    AddIssued(2, "A", 1001, D(1, 3, 2026), 43000001, "CLIENTE UNO", "1234.56", "1234.56");

    RemittanceLine l1 = Line(1, 15, 1, D(10, 3, 2026), "A-1001", 43000001, "CLIENTE UNO", "1234.56", D(31, 3, 2026));
    l1.bank_account = QStringLiteral("0049-1500-06-1234567890");
    l1.company = 2;
    l1.invoice = 1001;
    RemittanceLine l2 =
        Line(1, 15, 2, D(10, 3, 2026), "1234567-B", 43000002, "MUÑOZ E HIJOS", "100.50", D(15, 3, 2026));
    l2.bank_account = QStringLiteral("ES87 2085 0103 9203 0073 1702");
    // Stored out of order: the file follows the chosen order, not the table.
    AddLine(2, l2);
    AddLine(2, l1);
    for (const char* text : {"Cuota de marzo", "Servicio técnico", "Revisión anual", "Gracias"})
      AddConcept(1, 15, 2, text);

    RemittanceLine p1 = Line(6, 3, 1, D(20, 3, 2026), "F-77", 40000001, "PROVEEDOR UNO", "2500", D(30, 3, 2026));
    p1.bank_account = QStringLiteral("0182-2370-49-0201514455");
    p1.transfer_type = 3;
    RemittanceLine p2 = p1;
    p2.line = 2;
    p2.reference = QStringLiteral("F-78");
    p2.amount = A("0.50");
    p2.transfer_type = 1;
    AddLine(2, p1);
    AddLine(2, p2);
  }

  void SetAccount(int64_t code, const char* address, const char* province, const char* tax_id) {
    core::Table* t = ws.ABRIRDBF("CUENTAS", QString(), "CUENTAS_F", "shared", Folder(2), 1);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Seek(code));
    ASSERT_TRUE(t->LockRecord());
    ASSERT_TRUE(t->SetText("DIRCTA", QString::fromUtf8(address)) && t->SetText("PROCTA", province) &&
                t->SetText("CIF", tax_id));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    ws.Close("CUENTAS_F");
  }

  void AddConcept(int kind, int number, int line, const char* text) {
    core::Table* t = ws.ABRIRDBF("REMLIN", QString(), "REMLIN_F", "shared", Folder(2));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetNumber("SERIE", kind) && t->SetNumber("NREM", number) && t->SetNumber("LREM", line) &&
                t->SetText("LINEA", QString::fromUtf8(text)));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    ws.Close("REMLIN_F");
  }

  BankFileSource Source() const { return {program, 2, Folder(2)}; }

  std::optional<BankFileData> Load(int kind, int number, BankFileOrder order = BankFileOrder::kCode) {
    QString error;
    auto d = LoadBankFileData(ws, Source(), kind, number, order, &error);
    EXPECT_TRUE(d.has_value()) << error.toStdString();
    return d;
  }

  static BankFileRequest Req(int kind, int number, BankFileFormat format, const QString& path = QString()) {
    BankFileRequest r;
    r.kind = kind;
    r.number = number;
    r.format = format;
    r.path = path;
    return r;
  }

  // The file written for a request; empty when nothing was written.
  BankFileOutcome Write(BankFileRequest r) {
    if (r.path.isEmpty()) r.path = QDir(program).filePath(BankFileName(r.format));
    return WriteBankFile(ws, Source(), r);
  }
};

}  // namespace tolmo::remittances::testing
