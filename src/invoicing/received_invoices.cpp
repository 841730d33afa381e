#include "invoicing/received_invoices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

#include "accounts/selection_keeper.h"
#include "invoicing/invoice_shared.h"
#include "storage/dbf.h"

namespace tolmo::invoicing {

namespace {

using shared::F;
using shared::kBandBase;
using shared::kBandRate;
using shared::LockedWrite;

using accounts::SelectionKeeper;

const char* const kBandCuota[] = {"CUOTA", "CUOTAT2", "CUOTAT3"};

QString NotOfInvoice() { return QStringLiteral("La base de datos esta bloqueada\nProceso cancelado"); }

// FACREB, FACVTO or PAGOS of `folder` on its key tag; tables of another
// folder get an alias of their own so that the company's stay open.
core::Table* OpenTable(core::Workspace& ws, const QString& table, const QString& folder) {
  const QString f = folder.isEmpty() ? ws.company_folder() : folder;
  const bool own = QDir::cleanPath(f) == QDir::cleanPath(ws.company_folder());
  const QString alias = own ? table : table + QStringLiteral("_O");
  core::Table* t = ws.ABRIRDBF(table, QString(), alias, QStringLiteral("shared"), f, 1);
  if (t != nullptr && QDir::cleanPath(t->folder()) != QDir::cleanPath(f)) {
    ws.Close(alias);
    t = ws.ABRIRDBF(table, QString(), alias, QStringLiteral("shared"), f, 1);
  }
  if (t != nullptr) t->SetOrder(1);
  return t;
}

// Removes the current record (a blank appended for a write that failed).
void DropCurrent(core::Table& t) {
  if (!t.LockRecord()) return;
  (void)t.Delete();
  (void)t.Commit();
  t.Unlock();
}

ReceivedInvoice ReceivedFromRecord(const core::Table& t) {
  ReceivedInvoice f;
  f.registration = t.Integer(F("NREG"));
  f.date = t.Date(F("FREG"));
  f.account = t.Integer(F("CODIGO"));
  f.supplier = t.Text(F("NOMCTA"));
  f.tax_id = t.Text(F("CIF"));
  f.reference = t.Text(F("REF"));
  for (int i = 0; i < 3; ++i) {
    f.bands[i].base = t.Number(F(kBandBase[i]));
    f.bands[i].rate = t.Number(F(kBandRate[i]));
    f.bands[i].vat = t.Number(F(kBandCuota[i]));
  }
  f.surcharge_rate = t.Number(F("REQ"));
  f.surcharge = t.Number(F("IMPREQ"));
  f.withholding_rate = t.Number(F("RET"));
  f.withholding = t.Number(F("IMPRET"));
  f.total = t.Number(F("TFAC"));
  f.pending = t.Number(F("PEND"));
  f.entry = t.Integer(F("ASIENTO"));
  f.regime = static_cast<int>(t.Integer(F("REGIMEN")));
  f.company = static_cast<int>(t.Integer(F("NEMP")));
  return f;
}

bool WriteInvoiceFields(core::Table& t, const ReceivedInvoice& f, int company) {
  bool ok = true;
  ok &= t.SetNumber(F("NREG"), f.registration);
  ok &= t.SetNumber(F("CODIGO"), f.account);
  ok &= t.SetText(F("NOMCTA"), f.supplier);
  ok &= t.SetText(F("CIF"), f.tax_id);
  ok &= t.SetDate(F("FREG"), f.date);
  ok &= t.SetText(F("REF"), f.reference);
  ok &= t.SetNumber(F("ASIENTO"), f.entry);
  ok &= t.SetNumber(F("REGIMEN"), f.regime);
  for (int i = 0; i < 3; ++i) {
    ok &= t.SetNumber(F(kBandBase[i]), f.bands[i].base);
    ok &= t.SetNumber(F(kBandRate[i]), f.bands[i].rate);
    ok &= t.SetNumber(F(kBandCuota[i]), f.bands[i].vat);
  }
  ok &= t.SetNumber(F("REQ"), f.surcharge_rate);
  ok &= t.SetNumber(F("IMPREQ"), f.surcharge);
  ok &= t.SetNumber(F("RET"), f.withholding_rate);
  ok &= t.SetNumber(F("IMPRET"), f.withholding);
  ok &= t.SetNumber(F("TFAC"), f.total);
  ok &= t.SetNumber(F("PEND"), f.pending);
  ok &= t.SetNumber(F("NEMP"), company);
  return ok;
}

Payment PaymentFromRecord(const core::Table& t) {
  Payment p;
  p.recno = t.recno();
  p.date = t.Date(F("FPAG"));
  p.amount = t.Number(F("IMPORTE"));
  p.description = t.Text(F("DESCRIP"));
  p.due = t.Date(F("FVTO"));
  p.bank = t.Integer(F("BANCO"));
  p.entry = t.Integer(F("NASI"));
  p.entry_company = static_cast<int>(t.Integer(F("NEMPASI")));
  p.entry_date = t.Date(F("FASI"));
  return p;
}

// The records of `registration` in a table keyed by NREG, in key order.
std::vector<uint32_t> RowsOf(core::Table& t, int64_t registration) {
  std::vector<uint32_t> rows;
  for (bool found = t.Seek(registration); found && !t.eof() && t.Integer(F("NREG")) == registration;
       t.Skip(1))
    rows.push_back(t.recno());
  return rows;
}

// Goes to `recno` when it is a live row of invoice `registration`.
bool RowOfInvoice(core::Table& t, uint32_t recno, int64_t registration) {
  if (recno == 0) return false;
  t.GoTo(recno);
  return !t.eof() && !t.deleted() && t.recno() == recno && t.Integer(F("NREG")) == registration;
}

std::optional<ReceivedInvoice> ScanForDuplicate(core::Table& t, const ReceivedInvoiceDraft& draft) {
  // Every record, as the duplicate may lie anywhere in key order.
  for (t.GoTop(); !t.eof(); t.Skip(1)) {
    if (draft.IsDuplicate(t.Integer(F("NREG")), t.Integer(F("CODIGO")), t.Text(F("REF")))) return ReceivedFromRecord(t);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ReceivedInvoice> LoadReceivedInvoice(core::Workspace& ws, const QString& folder,
                                                   int64_t registration, uint32_t* recno) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("FACREB"), folder);
  if (t == nullptr || registration == 0 || !t->Seek(registration)) return std::nullopt;
  if (recno != nullptr) *recno = t->recno();
  return ReceivedFromRecord(*t);
}

std::optional<ReceivedInvoice> ReceivedInvoiceAt(core::Workspace& ws, const QString& folder,
                                                 uint32_t recno) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("FACREB"), folder);
  if (t == nullptr || recno == 0 || recno > t->RecordCount()) return std::nullopt;
  t->GoTo(recno);
  if (t->eof() || t->deleted() || t->recno() != recno) return std::nullopt;
  return ReceivedFromRecord(*t);
}

std::vector<DueDate> LoadDueDates(core::Workspace& ws, const QString& folder, int64_t registration) {
  SelectionKeeper keep(ws);
  std::vector<DueDate> rows;
  core::Table* t = OpenTable(ws, F("FACVTO"), folder);
  if (t == nullptr) return rows;
  for (uint32_t r : RowsOf(*t, registration)) {
    t->GoTo(r);
    rows.push_back(DueDate{r, t->Date(F("FVTO")), t->Number(F("IMPORTE")), t->Integer(F("BANCO"))});
  }
  return rows;
}

std::vector<Payment> LoadPayments(core::Workspace& ws, const QString& folder, int64_t registration) {
  SelectionKeeper keep(ws);
  std::vector<Payment> rows;
  core::Table* t = OpenTable(ws, F("PAGOS"), folder);
  if (t == nullptr) return rows;
  for (uint32_t r : RowsOf(*t, registration)) {
    t->GoTo(r);
    rows.push_back(PaymentFromRecord(*t));
  }
  return rows;
}

std::optional<ReceivedInvoice> LastReceivedInvoice(core::Workspace& ws, const QString& folder) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("FACREB"), folder);
  if (t == nullptr) return std::nullopt;
  t->GoBottom();
  if (t->eof()) return std::nullopt;
  return ReceivedFromRecord(*t);
}

std::optional<ReceivedInvoice> FindDuplicate(core::Workspace& ws, const QString& folder,
                                             const ReceivedInvoiceDraft& draft) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("FACREB"), folder);
  if (t == nullptr) return std::nullopt;
  return ScanForDuplicate(*t, draft);
}

SaveResult SaveReceivedInvoice(core::Workspace& ws, const QString& folder,
                               const ReceivedInvoice& f, const ReceivedInvoiceDraft& draft,
                               int company, std::chrono::milliseconds lock_wait) {
  SaveResult result;
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("FACREB"), folder);
  if (t == nullptr) {
    result.message = ws.last_error();
    return result;
  }
  if (f.registration != 0) {
    if (auto dup = ScanForDuplicate(*t, draft)) {
      result.duplicate = true;
      result.message = ReceivedInvoiceDraft::DuplicateMessage(dup->registration, dup->date);
      return result;
    }
    if (!t->Seek(f.registration)) {
      result.message = QStringLiteral("No existe la factura");
      return result;
    }
    const WriteResult w =
        LockedWrite(*t, [&](core::Table& r) { return WriteInvoiceFields(r, f, company); });
    result.ok = w.ok;
    result.message = w.message;
    result.registration = f.registration;
    return result;
  }

  // A new registration: the number is read and its record written while
  // the table lock keeps every other copy from doing the same.
  QElapsedTimer waited;
  waited.start();
  bool locked = false;
  while (!(locked = t->LockTable()) && waited.elapsed() < lock_wait.count()) QThread::msleep(20);
  if (!locked) {
    result.message = QStringLiteral("El fichero de facturas recibidas esta bloqueado por otro usuario\n"
                                    "Por favor, intentelo mas tarde");
    return result;
  }
  // Another copy may have registered the same supplier invoice meanwhile.
  if (auto dup = ScanForDuplicate(*t, draft)) {
    t->Unlock();
    result.duplicate = true;
    result.message = ReceivedInvoiceDraft::DuplicateMessage(dup->registration, dup->date);
    return result;
  }
  t->GoBottom();
  ReceivedInvoice written = f;
  written.registration = t->eof() ? 1 : t->Integer(F("NREG")) + 1;
  bool ok = t->Append();
  if (ok) {
    ok = WriteInvoiceFields(*t, written, company);
    // A half-written record must not stay.
    if (!ok) (void)t->Delete();
    ok = t->Commit() && ok;
  }
  const QString why = t->last_error();
  t->Unlock();
  if (!ok) {
    result.message = QStringLiteral("No se han podido guardar los datos\n") + why;
    return result;
  }
  result.ok = true;
  result.registration = written.registration;
  return result;
}

WriteResult DeleteReceivedInvoice(core::Workspace& ws, const QString& folder, int64_t registration) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("FACREB"), folder);
  if (t == nullptr) return {false, ws.last_error()};
  if (registration == 0 || !t->Seek(registration)) return {false, QStringLiteral("No existe la factura")};
  if (!t->LockRecord())
    return {false, QStringLiteral("No se ha eliminado el registro\n") + RecordInUseMessage()};
  const bool deleted = t->Delete() && t->Commit();
  t->Unlock();
  if (!deleted) return {false, QStringLiteral("No se ha eliminado el registro\n") + t->last_error()};
  for (const char* table : {"FACVTO", "PAGOS"}) {
    core::Table* rows = OpenTable(ws, F(table), folder);
    if (rows == nullptr) continue;
    // Each row under its own lock; a row another copy holds stays.
    for (uint32_t r : RowsOf(*rows, registration)) {
      rows->GoTo(r);
      if (!rows->LockRecord()) continue;
      (void)rows->Delete();
      (void)rows->Commit();
      rows->Unlock();
    }
  }
  return {true, QString()};
}

WriteResult WriteDueDate(core::Workspace& ws, const QString& folder, const ReceivedInvoice& f,
                         DueDate& d, int company, int year) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("FACVTO"), folder);
  if (t == nullptr) return {false, ws.last_error()};
  if (d.recno == 0) {
    if (!t->Append()) return {false, RecordInUseMessage()};
  } else if (!RowOfInvoice(*t, d.recno, f.registration)) {
    return {false, NotOfInvoice()};
  }
  const WriteResult r = LockedWrite(*t, [&](core::Table& row) {
    bool ok = true;
    ok &= row.SetNumber(F("NREG"), f.registration);
    ok &= row.SetDate(F("FVTO"), d.due);
    ok &= row.SetNumber(F("CODIGO"), f.account);
    ok &= row.SetText(F("NOMCTA"), f.supplier);
    ok &= row.SetText(F("REF"), f.reference);
    ok &= row.SetNumber(F("IMPORTE"), d.amount);
    ok &= row.SetNumber(F("BANCO"), d.bank);
    ok &= row.SetNumber(F("NEMP"), company);
    ok &= row.SetNumber(F("REGANY"), year);
    return ok;
  });
  if (r.ok)
    d.recno = t->recno();
  else if (d.recno == 0)
    DropCurrent(*t);
  return r;
}

namespace {

WriteResult DeleteRow(core::Workspace& ws, const QString& folder, const char* table, uint32_t recno,
                      int64_t registration) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F(table), folder);
  if (t == nullptr) return {false, ws.last_error()};
  if (!RowOfInvoice(*t, recno, registration)) return {false, NotOfInvoice()};
  if (!t->LockRecord()) return {false, RecordInUseMessage()};
  const bool deleted = t->Delete() && t->Commit();
  t->Unlock();
  if (!deleted) return {false, t->last_error()};
  return {true, QString()};
}

}  // namespace

WriteResult DeleteDueDate(core::Workspace& ws, const QString& folder, uint32_t recno,
                          int64_t registration) {
  return DeleteRow(ws, folder, "FACVTO", recno, registration);
}

WriteResult WritePayment(core::Workspace& ws, const QString& folder, const ReceivedInvoice& f,
                         Payment& p, int company) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("PAGOS"), folder);
  if (t == nullptr) return {false, ws.last_error()};
  if (p.recno == 0) {
    if (!t->Append()) return {false, RecordInUseMessage()};
  } else if (!RowOfInvoice(*t, p.recno, f.registration)) {
    return {false, NotOfInvoice()};
  }
  Payment written = p;
  written.due = written.EntryDate();
  const WriteResult r = LockedWrite(*t, [&](core::Table& row) {
    bool ok = true;
    ok &= row.SetNumber(F("NREG"), f.registration);
    ok &= row.SetDate(F("FREG"), f.date);
    ok &= row.SetDate(F("FPAG"), written.date);
    ok &= row.SetNumber(F("IMPORTE"), written.amount);
    ok &= row.SetText(F("DESCRIP"), written.description);
    ok &= row.SetDate(F("FVTO"), written.due);
    ok &= row.SetNumber(F("BANCO"), written.bank);
    ok &= row.SetNumber(F("NEMP"), company);
    return ok;
  });
  if (r.ok) {
    written.recno = t->recno();
    p = written;
  } else if (p.recno == 0) {
    DropCurrent(*t);
  }
  return r;
}

WriteResult DeletePayment(core::Workspace& ws, const QString& folder, uint32_t recno,
                          int64_t registration) {
  return DeleteRow(ws, folder, "PAGOS", recno, registration);
}

WriteResult MarkPaymentPosted(core::Workspace& ws, const QString& folder, uint32_t recno,
                              int64_t registration, int64_t entry, int company, const QDate& date) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("PAGOS"), folder);
  if (t == nullptr) return {false, ws.last_error()};
  if (!RowOfInvoice(*t, recno, registration)) return {false, NotOfInvoice()};
  return LockedWrite(*t, [&](core::Table& r) {
    return r.SetNumber(F("NASI"), entry) && r.SetDate(F("FASI"), date) &&
           r.SetNumber(F("NEMPASI"), company);
  });
}

WriteResult WriteReceivedPending(core::Workspace& ws, const QString& folder, int64_t registration,
                                 Amount pending) {
  SelectionKeeper keep(ws);
  core::Table* t = OpenTable(ws, F("FACREB"), folder);
  if (t == nullptr) return {false, ws.last_error()};
  if (registration == 0 || !t->Seek(registration)) return {false, QStringLiteral("No existe la factura")};
  return LockedWrite(*t, [&](core::Table& r) { return r.SetNumber(F("PEND"), pending); });
}

// --- Posting --------------------------------------------------------------------------

namespace {

QString EntryNotStored(int64_t number, const char* what, const QString& why) {
  return QStringLiteral("El asiento ") + QString::number(number) +
         QString::fromLatin1(what) + why;
}

}  // namespace

InvoicePostingResult PostReceivedInvoice(core::Workspace& ws, const core::Session& session,
                                         ReceivedInvoiceDraft& draft,
                                         const ReceivedPostingAccounts& accounts,
                                         const QDate& date) {
  InvoicePostingResult result;
  const ReceivedInvoice& f = draft.invoice();
  if (f.entry != 0) {
    result.message = QStringLiteral("La factura ya esta contabilizada");
    return result;
  }
  if (f.registration == 0) {
    result.message = QStringLiteral("No se ha seleccionado ninguna factura");
    return result;
  }
  if (auto stop = draft.CheckPostingAccounts(accounts)) {
    result.message = *stop;
    return result;
  }
  if (!date.isValid()) {
    result.message = QStringLiteral("La fecha del asiento no es valida");
    return result;
  }
  const QString folder = ws.company_folder();
  {
    SelectionKeeper keep(ws);
    core::Table* t = OpenTable(ws, F("FACREB"), folder);
    if (t == nullptr) {
      result.message = ws.last_error();
      return result;
    }
    if (!t->Seek(f.registration)) {
      result.message = QStringLiteral("No existe la factura");
      return result;
    }
    // Held until the entry number is stored: another copy cannot post the
    // same invoice meanwhile.
    if (!t->LockRecord()) {
      result.message = RecordInUseMessage();
      return result;
    }
    if (t->Integer(F("ASIENTO")) != 0) {
      t->Unlock();
      result.message = QStringLiteral("La factura ya esta contabilizada");
      return result;
    }
    const journal::PostingResult posted =
        journal::PostNewEntry(ws, journal::JournalTarget{}, journal::NumberingVariant::kDocument,
                              draft.InvoiceEntry(accounts, date, session.NUMEMP));
    if (!posted.ok()) {
      t->Unlock();
      result.message = posted.message;
      return result;
    }
    const bool stored = t->SetNumber(F("ASIENTO"), posted.number) && t->Commit();
    t->Unlock();
    result.entry = posted.number;
    draft.SetEntry(posted.number);
    if (!stored) {
      result.message = EntryNotStored(posted.number, " se ha grabado, pero no se ha podido guardar en la factura\n",
                                      t->last_error());
      return result;
    }
  }
  if (draft.PostsPaymentsWithInvoice()) {
    const std::vector<Payment> rows = draft.payments();
    for (const Payment& p : rows) {
      if (p.posted()) continue;
      const journal::Entry e = draft.PaymentEntryWithInvoice(p, accounts.payment, session.NUMEMP);
      const journal::PostingResult posted = journal::PostNewEntry(
          ws, journal::JournalTarget{}, journal::NumberingVariant::kDocument, e);
      if (!posted.ok()) {
        result.message = posted.message;
        return result;
      }
      const WriteResult marked = MarkPaymentPosted(ws, folder, p.recno, f.registration, posted.number,
                                                   session.NUMEMP, e.date);
      draft.PaymentPosted(p.recno, posted.number, session.NUMEMP, e.date);
      result.collections.emplace_back(p.recno, posted.number);
      if (!marked.ok) {
        result.message = EntryNotStored(posted.number, " del pago se ha grabado, pero no se ha podido guardar en el pago\n",
                                        marked.message);
        return result;
      }
    }
  }
  result.ok = true;
  return result;
}

CollectionPostingResult PostPayment(core::Workspace& ws, ReceivedInvoiceDraft& draft, uint32_t recno,
                                    const CollectionJournal& journal) {
  CollectionPostingResult result;
  const auto& rows = draft.payments();
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const Payment& p) { return p.recno == recno; });
  if (it == rows.end()) {
    result.message = QStringLiteral("No se ha seleccionado ningun pago");
    return result;
  }
  const Payment p = *it;
  if (auto stop = ReceivedInvoiceDraft::CheckPaymentPosting(p)) {
    result.message = *stop;
    return result;
  }
  if (!journal.ok()) {
    result.message = journal.error;
    return result;
  }
  journal::JournalTarget target;
  target.folder = journal.folder;
  const journal::Entry e = draft.PaymentEntry(p, journal.company);
  const journal::PostingResult posted =
      journal::PostNewEntry(ws, target, journal::NumberingVariant::kDocument, e);
  if (!posted.ok()) {
    result.message = posted.message;
    return result;
  }
  result.entry = posted.number;
  draft.PaymentPosted(recno, posted.number, journal.company, e.date);
  const WriteResult marked = MarkPaymentPosted(ws, ws.company_folder(), recno,
                                               draft.invoice().registration, posted.number,
                                               journal.company, e.date);
  if (!marked.ok) {
    result.message = EntryNotStored(posted.number, " del pago se ha grabado, pero no se ha podido guardar en el pago\n",
                                    marked.message);
    return result;
  }
  result.ok = true;
  result.message = QStringLiteral("El pago se ha contabilizado correctamente\nEmpresa: ") +
                   QString::number(journal.company) + QStringLiteral("\nAsiento: ") +
                   QString::number(posted.number) + QStringLiteral("\nFecha: ") +
                   e.date.toString(QStringLiteral("dd-MM-yyyy"));
  return result;
}

}  // namespace tolmo::invoicing
