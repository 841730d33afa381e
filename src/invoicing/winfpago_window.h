// "Forma de pago" (WinFpago): the payment-terms dialog. Four option groups
// build the payment code; the code and its description follow every change.
// "Aceptar" hands the code back; "Cancelar" closes without it.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>

class QButtonGroup;
class QLineEdit;

namespace tolmo::invoicing {

class WinFpago : public QDialog {
  Q_OBJECT

 public:
  WinFpago(int64_t code, const QString& program_folder, QWidget* parent = nullptr);

  int64_t code() const { return code_; }
  // Selects option `option` (0-based) of group `group` (0-3), as a click does.
  void Choose(int group, int option);

 private:
  void Recompute();

  int64_t code_ = 0;
  std::array<QButtonGroup*, 4> groups_{};
  QLineEdit* number_ = nullptr;
  QLineEdit* description_ = nullptr;
};

// FPAGO: runs the dialog on `code`; the chosen code, or nullopt when it was
// cancelled. The window writes it and its description where it keeps them.
std::optional<int64_t> FPAGO(int64_t code, const QString& program_folder, QWidget* parent);

}  // namespace tolmo::invoicing
