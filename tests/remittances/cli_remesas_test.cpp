// The remittance commands of quelvora-cli run as a separate program on the
// small remittance company: the listing and the document written, the
// remittance posted and its collections recorded once.
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "rempost_fixture.h"
#include "support/values.h"

namespace tolmo::remittances::testing {
namespace {

using tolmo::test::CliPath;

class RemittanceCliTest : public RemPostFixture {
 protected:
  void SetUp() override {
    if (!QFile::exists(CliPath())) GTEST_SKIP() << "quelvora-cli has not been built";
    RemPostFixture::SetUp();
    AddThreeInvoiceRemittance();
    ws.CLOSETABLES();
  }
  struct Run {
    int status = -1;
    QString out, err;
  };
  Run Cli(const QStringList& args) {
    ws.CLOSETABLES();
    QProcess p;
    p.start(CliPath(), QStringList{"--carpeta", program, "--empresa", "2"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
  }
};

TEST_F(RemittanceCliTest, ListsPrintsPostsAndRecordsOnce) {
  const Run listing = Cli({"remesa", "listado", "--por", "factura", "--texto", "-a", "--orden", "factura"});
  ASSERT_EQ(listing.status, 0) << listing.err.toStdString();
  EXPECT_EQ(listing.out,
            "Factura,Codigo,Descripcion,Cuenta,Talon,Vencimiento,Importe\n"
            "101-A,43000001,CLIENTE UNO,0049-1500-05-1234567890,,15-03-2026,121.00\n"
            "102-A,43000002,CLIENTE DOS,2085-0103-92-0300731702,,30-04-2026,242.00\n"
            "2 Recibos,,,,,Total,363.00\n");

  const QString pdf = QDir(program).filePath("remesa.pdf");
  const Run doc = Cli({"remesa", "imprimir", "--numero", "1", "--tipo", "1", "--copias", "2", "--formato", "pdf",
                       "--salida", pdf});
  ASSERT_EQ(doc.status, 0) << doc.err.toStdString();
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(5).startsWith("%PDF"));

  // The spreadsheet kinds of both.
  for (const char* format : {"xlsx", "ods"}) {
    const QString sheet = QDir(program).filePath(QString("remesa.") + format);
    EXPECT_EQ(Cli({"remesa", "listado", "--formato", format, "--salida", sheet}).status, 0) << format;
    EXPECT_GT(QFileInfo(sheet).size(), 0) << format;
    EXPECT_EQ(Cli({"remesa", "imprimir", "--numero", "1", "--tipo", "1", "--formato", format, "--salida", sheet}).status,
              0)
        << format;
  }

  const Run post = Cli({"remesa", "contabilizar", "--numero", "1", "--tipo", "1", "--gastos", "3"});
  ASSERT_EQ(post.status, 0) << post.err.toStdString();
  EXPECT_EQ(post.out, "La remesa se ha contabilizado correctamente\nAsiento 2\n");
  EXPECT_EQ(Balance(2, 57200001), A("400.00"));
  // Posted already: only with --sustituir.
  EXPECT_EQ(Cli({"remesa", "contabilizar", "--numero", "1", "--tipo", "1"}).status, 1);
  EXPECT_EQ(Balance(2, 66430001), A("3.00"));

  const Run first = Cli({"remesa", "cobros", "--numero", "1", "--tipo", "1"});
  ASSERT_EQ(first.status, 0) << first.err.toStdString();
  EXPECT_EQ(first.out, "Los cobros han sido dados de alta\nTotal cobros 3\n");
  const Run again = Cli({"remesa", "cobros", "--numero", "1", "--tipo", "1"});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(again.err.contains("ya estan dados de alta"));
  EXPECT_EQ(Pending(2, "A", 101), A("0"));
  EXPECT_EQ(Collections(2, "A", 101).size(), 1u);

  // Bad input writes nothing; other remittance commands are not taken.
  EXPECT_EQ(Cli({"remesa", "contabilizar", "--numero", "1", "--tipo", "9"}).status, 2);
  EXPECT_EQ(Cli({"remesa", "cobros", "--numero", "x", "--tipo", "1"}).status, 2);
  EXPECT_EQ(Cli({"remesa", "desconocida"}).status, 2);
}

}  // namespace
}  // namespace tolmo::remittances::testing
