#include "accounts/account_draft.h"

#include <utility>

#include "accounts/account_master.h"
#include "core/field_values.h"

namespace tolmo::accounts {

AccountSaveCheck CheckAccountSave(const AccountFields& f) {
  AccountSaveCheck check;
  const int64_t value = TypedCodeValue(f.code);
  if (value == 0 || f.code.trimmed().size() != 8 || !IsCompleteCode(value)) {
    check.refusal = QStringLiteral("El codigo de la cuentas no es valido");
    check.title = QStringLiteral("error");
    check.field = QStringLiteral("T_CodCta");
    return check;
  }
  // A letter the tables' code page cannot hold would be lost: say which and
  // let the user change it before anything is written.
  const std::pair<const QString*, const char*> texts[] = {
      {&f.name, "T_Nombre"},       {&f.street, "T_Direccion"}, {&f.town, "T_Poblacion"},
      {&f.postal_code, "T_CodPos"}, {&f.province, "T_Provincia"}, {&f.country, "T_Pais"},
      {&f.tax_id, "T_CifCta"},     {&f.phone, "T_Telefono"},   {&f.fax, "T_Fax"},
      {&f.bank_account, "T_CtaBan"},
  };
  for (const auto& [text, box] : texts) {
    QString bad;
    if (!core::FieldFromText(*text, &bad)) {
      check.refusal = QStringLiteral("El caracter \"%1\" no se puede guardar").arg(bad);
      check.title = QStringLiteral("error");
      check.field = QString::fromLatin1(box);
      return check;
    }
  }
  return check;
}

AccountWrite WriteAccount(core::Table& t, const AccountFields& f) {
  const int64_t value = TypedCodeValue(f.code);
  if (!t.Seek(value) && !t.Append()) return AccountWrite::kLocked;
  if (!t.LockRecord()) return AccountWrite::kLocked;
  bool written = t.SetNumber(QStringLiteral("CODCTA"), value);
  written = t.SetText(QStringLiteral("NOMCTA"), f.name) && written;
  written = t.SetText(QStringLiteral("DIRCTA"), f.street) && written;
  written = t.SetText(QStringLiteral("POBCTA"), f.town) && written;
  written = t.SetText(QStringLiteral("CODPOS"), f.postal_code) && written;
  written = t.SetText(QStringLiteral("PROCTA"), f.province) && written;
  written = t.SetText(QStringLiteral("PAIS"), f.country) && written;
  written = t.SetNumber(QStringLiteral("REGIMEN"), static_cast<int64_t>(f.regime)) && written;
  written = t.SetText(QStringLiteral("CIF"), f.tax_id) && written;
  written = t.SetText(QStringLiteral("TEL1"), f.phone) && written;
  written = t.SetText(QStringLiteral("FAX1"), f.fax) && written;
  written = t.SetText(QStringLiteral("BANCTA"), f.bank_account) && written;
  written = t.Commit() && written;
  t.Unlock();
  return written ? AccountWrite::kSaved : AccountWrite::kFailed;
}

QString AccountNotSavedMessage() {
  return QStringLiteral(
      "No se han guardado los datos - \n"
      "El registro esta siendo utilizado por otro usuario\n"
      "Por favor, intentelo mas tarde");
}

}  // namespace tolmo::accounts
