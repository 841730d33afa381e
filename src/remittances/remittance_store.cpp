#include "remittances/remittance_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <set>

#include "accounts/selection_keeper.h"
#include "core/company_registry.h"
#include "invoicing/invoice_terms.h"
#include "remittances/remittance_text.h"
#include "storage/dbf.h"

namespace tolmo::remittances {

namespace {

QString Where(core::Workspace& ws, const QString& folder) {
  return folder.isEmpty() ? ws.company_folder() : folder;
}

// `table` of `folder` under an alias of its own for another folder than the
// company's, so that one file is never held twice; tag 1 controlling.
core::Table* OpenIn(core::Workspace& ws, const QString& table, const QString& folder) {
  const QString where = Where(ws, folder);
  const bool own = QDir::cleanPath(where) == QDir::cleanPath(ws.company_folder());
  const QString alias = own ? table : table + F("_O");
  core::Table* t = ws.Find(alias);
  if (t != nullptr && QDir::cleanPath(t->folder()) != QDir::cleanPath(where)) {
    ws.Close(alias);
    t = nullptr;
  }
  if (t == nullptr) t = ws.ABRIRDBF(table, QString(), alias, F("shared"), where, 1);
  if (t != nullptr && !t->SetOrder(1)) return nullptr;
  return t;
}

bool FileThere(const QString& folder, const QString& name) {
  return storage::DbfTable::FindFile(QDir(folder).filePath(name).toStdString()).has_value();
}

bool TableThere(const QString& folder, const char* table) {
  return FileThere(folder, F(table) + F(".DBF")) && FileThere(folder, F(table) + F(".CDX"));
}

// The REMLIN key of a remittance, or of one of its lines.
QString ConceptKey(int kind, int number) {
  return QStringLiteral("%1%2").arg(kind, 2).arg(number, 5);
}
QString ConceptKey(int kind, int number, int line) {
  return ConceptKey(kind, number) + QStringLiteral("%1").arg(line, 3);
}

// Record numbers of the REMLIN lines whose key starts with `key`.
std::vector<uint32_t> ConceptRecords(core::Table& t, const QString& key) {
  std::vector<uint32_t> out;
  if (!t.Seek(key)) return out;
  for (; !t.eof(); t.Skip()) {
    const QString k = ConceptKey(static_cast<int>(t.Integer(F("SERIE"))), static_cast<int>(t.Integer(F("NREM"))),
                                 static_cast<int>(t.Integer(F("LREM"))));
    if (!k.startsWith(key)) break;
    out.push_back(t.recno());
  }
  return out;
}

// Deletes records `recnos` of `t`, each under its record lock (a table lock
// held covers them); the count deleted.
int DeleteRecords(core::Table& t, const std::vector<uint32_t>& recnos, bool table_locked) {
  int deleted = 0;
  for (uint32_t r : recnos) {
    t.GoTo(r);
    if (t.eof() || !t.LockRecord()) continue;
    const bool ok = t.Delete() && t.Commit();
    if (!table_locked) t.Unlock();
    if (ok) ++deleted;
  }
  return deleted;
}

int DeleteConceptLines(core::Workspace& ws, const QString& folder, const QString& key) {
  core::Table* t = OpenIn(ws, F("REMLIN"), folder);
  if (t == nullptr) return 0;
  return DeleteRecords(*t, ConceptRecords(*t, key), false);
}

bool WriteLine(core::Table& t, const RemittanceLine& l) {
  return t.SetNumber(F("SERIE"), l.kind) && t.SetNumber(F("NREM"), l.number) && t.SetNumber(F("LREM"), l.line) &&
         t.SetDate(F("FREM"), l.date) && t.SetNumber(F("CODBAN"), l.bank) &&
         t.SetNumber(F("TRANOMI"), l.transfer_type) && t.SetNumber(F("NASI"), l.entry) &&
         t.SetText(F("NFRA"), l.reference) && t.SetNumber(F("CODCTA"), l.account) &&
         t.SetText(F("NOMCTA"), l.name) && t.SetText(F("BANCTA"), l.bank_account) &&
         t.SetText(F("TALON"), l.cheque) && t.SetDate(F("FVTO"), l.due) && t.SetNumber(F("IMPORTE"), l.amount) &&
         t.SetNumber(F("NEMPREG"), l.company) && t.SetNumber(F("NREG"), l.invoice);
}

// The records of remittance (kind, number), in index order.
std::vector<uint32_t> RemittanceRecords(core::Table& t, int kind, int number) {
  std::vector<uint32_t> out;
  const int64_t key = RemittanceKey(kind, number);
  if (!t.Seek(key)) return out;
  for (; !t.eof(); t.Skip()) {
    if (RemittanceKey(static_cast<int>(t.Integer(F("SERIE"))), static_cast<int>(t.Integer(F("NREM")))) != key) break;
    out.push_back(t.recno());
  }
  return out;
}

// The highest number of `kind` in the table, read record by record so that
// what another copy appended a moment ago is seen.
int HighestNumber(core::Table& t, int kind) {
  int highest = 0;
  if (!t.SetOrder(0)) return -1;
  for (t.GoTop(); !t.eof(); t.Skip())
    if (t.Integer(F("SERIE")) == kind) highest = std::max(highest, static_cast<int>(t.Integer(F("NREM"))));
  (void)t.SetOrder(1);
  return highest;
}

}  // namespace

RemittanceSaveResult SaveRemittance(core::Workspace& ws, const RemittanceHeader& header,
                                    const std::vector<RemittanceLine>& lines,
                                    const std::vector<int>& removed_lines, const QString& folder,
                                    std::chrono::milliseconds lock_wait,
                                    const std::function<void(int number)>& numbered) {
  RemittanceSaveResult result;
  accounts::SelectionKeeper keep(ws);
  core::Table* t = OpenRemittances(ws, Where(ws, folder));
  if (t == nullptr) {
    result.message = QStringLiteral("No se ha podido abrir el fichero de remesas\n") + ws.last_error();
    return result;
  }
  QElapsedTimer waited;
  waited.start();
  bool locked = false;
  while (!(locked = t->LockTable()) && waited.elapsed() < lock_wait.count()) QThread::msleep(20);
  if (!locked) {
    result.message = QStringLiteral("El fichero de remesas esta bloqueado por otro usuario\n"
                                    "Por favor, intentelo mas tarde");
    return result;
  }
  int number = header.number;
  std::vector<uint32_t> old_records;
  if (number == 0) {
    const int highest = HighestNumber(*t, header.kind);
    if (highest < 0) {
      result.message = QStringLiteral("No se han podido guardar los datos\n") + t->last_error();
      t->Unlock();
      return result;
    }
    number = highest + 1;
  } else {
    old_records = RemittanceRecords(*t, header.kind, number);
  }
  if (numbered) numbered(number);
  bool ok = true;
  for (RemittanceLine l : lines) {
    l.kind = header.kind;
    l.number = number;
    if (!t->Append()) {
      ok = false;
      break;
    }
    const bool written = WriteLine(*t, l);
    // A half-written record must not stay.
    if (!written) (void)t->Delete();
    if (!t->Commit() || !written) {
      ok = false;
      break;
    }
    ++result.written;
  }
  const QString why = t->last_error();
  if (!ok) {
    // Nothing of the new lines stays: the remittance is as it was.
    std::vector<uint32_t> now = RemittanceRecords(*t, header.kind, number);
    std::vector<uint32_t> fresh;
    const std::set<uint32_t> before(old_records.begin(), old_records.end());
    for (uint32_t r : now)
      if (before.count(r) == 0) fresh.push_back(r);
    DeleteRecords(*t, fresh, true);
    t->Unlock();
    result.written = 0;
    result.message = QStringLiteral("No se han podido guardar los datos\n") + why;
    return result;
  }
  DeleteRecords(*t, old_records, true);
  t->Unlock();
  for (int line : removed_lines) DeleteConceptLines(ws, folder, ConceptKey(header.kind, number, line));
  result.ok = true;
  result.number = number;
  return result;
}

RemittanceDeleteResult DeleteRemittance(core::Workspace& ws, int kind, int number, const QString& folder) {
  RemittanceDeleteResult result;
  accounts::SelectionKeeper keep(ws);
  core::Table* t = OpenRemittances(ws, Where(ws, folder));
  if (t == nullptr) {
    result.message = QStringLiteral("No se ha podido abrir el fichero de remesas\n") + ws.last_error();
    return result;
  }
  const std::vector<uint32_t> records = RemittanceRecords(*t, kind, number);
  result.lines = DeleteRecords(*t, records, false);
  result.concepts = DeleteConceptLines(ws, folder, ConceptKey(kind, number));
  result.ok = result.lines == static_cast<int>(records.size());
  if (!result.ok)
    result.message = QStringLiteral("Algunas lineas de la remesa estan bloqueadas por otro usuario\n"
                                    "y no se han eliminado");
  return result;
}

QStringList ConceptLines(core::Workspace& ws, int kind, int number, int line, const QString& folder) {
  QStringList out;
  accounts::SelectionKeeper keep(ws);
  core::Table* t = OpenIn(ws, F("REMLIN"), folder);
  if (t == nullptr) return out;
  for (uint32_t r : ConceptRecords(*t, ConceptKey(kind, number, line))) {
    t->GoTo(r);
    out << t->Text(F("LINEA"));
  }
  return out;
}

std::optional<AccountDetails> ReadAccount(core::Workspace& ws, int64_t code, const QString& folder) {
  accounts::SelectionKeeper keep(ws);
  core::Table* t = OpenIn(ws, F("CUENTAS"), folder);
  if (t == nullptr || code == 0 || !t->Seek(code)) return std::nullopt;
  AccountDetails a;
  a.code = code;
  a.name = t->Text(F("NOMCTA")).trimmed();
  a.bank_account = t->Text(F("BANCTA"));
  a.postal_code = t->Text(F("CODPOS")).trimmed();
  a.town = t->Text(F("POBCTA")).trimmed();
  return a;
}

std::optional<CarriedBank> FindCarriedBank(core::Workspace& ws, const core::Session& session, int64_t account) {
  accounts::SelectionKeeper keep(ws);
  const auto search = [&](const QString& folder) -> std::optional<CarriedBank> {
    core::Table* t = OpenRemittances(ws, folder);
    if (t == nullptr) return std::nullopt;
    std::optional<CarriedBank> found;
    QDate latest;
    for (t->GoTop(); !t->eof(); t->Skip()) {
      if (t->Integer(F("CODCTA")) != account || BankAccountBlank(t->Text(F("BANCTA")))) continue;
      const QDate d = t->Date(F("FREM"));
      if (found && d < latest) continue;
      latest = d;
      found = CarriedBank{t->Text(F("BANCTA")), t->Text(F("TALON")).trimmed()};
    }
    return found;
  };
  if (auto found = search(ws.company_folder())) return found;
  for (int back = 1; back <= 5; ++back) {
    const QString folder =
        core::EMPRUTANY(ws, session.RUTAPROGRAMA, session.NUMEMP, session.EJERANY - back).trimmed();
    if (folder.isEmpty() || !TableThere(folder, "REMESA")) break;
    if (auto found = search(folder)) return found;
  }
  return std::nullopt;
}

std::vector<DueInvoice> ReadDueInvoices(core::Workspace& ws, const core::Session& session,
                                        const ImportProgress& progress) {
  std::vector<DueInvoice> out;
  accounts::SelectionKeeper keep(ws);
  for (int year = session.EJERANY - 1; year <= session.EJERANY + 1; ++year) {
    const QString folder =
        year == session.EJERANY ? ws.company_folder()
                                : core::EMPRUTANY(ws, session.RUTAPROGRAMA, session.NUMEMP, year).trimmed();
    if (folder.isEmpty() || !TableThere(folder, "FAC92")) continue;
    const QString alias = QStringLiteral("FAC92_REM");
    core::Table* t = ws.ABRIRDBF(F("FAC92"), QString(), alias, F("shared"), folder, 1);
    if (t == nullptr) continue;
    const int count = static_cast<int>(t->RecordCount());
    int done = 0;
    for (t->GoTop(); !t->eof(); t->Skip()) {
      DueInvoice in;
      in.year = year;
      invoicing::IssuedInvoice& f = in.invoice;
      f.series = t->Text(F("SERFAC")).trimmed();
      f.number = t->Integer(F("NFAC"));
      f.date = t->Date(F("FFAC"));
      f.account = t->Integer(F("CODCTA"));
      f.customer = t->Text(F("CLIENTE")).trimmed();
      f.total = t->Number(F("TFAC"));
      f.on_account = t->Number(F("ACTA"));
      f.payment_code = t->Integer(F("FPAGO"));
      const invoicing::PaymentDays days = invoicing::PaymentDaysFromText(t->Text(F("DPAGO")));
      f.day1 = days.day1;
      f.day2 = days.day2;
      f.company = static_cast<int>(t->Integer(F("NEMP")));
      out.push_back(std::move(in));
      if (progress) progress(year, ++done, count);
    }
    ws.Close(alias);
    for (DueInvoice& in : out)
      if (in.year == year) {
        if (auto a = ReadAccount(ws, in.invoice.account, folder)) in.customer = *a;
      }
  }
  return out;
}

}  // namespace tolmo::remittances
