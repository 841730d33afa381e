// The page preview of the printer kinds: one page at a time at a zoom, with
// page turning, zoom in and out, printing and closing.
#pragma once

#include <QDialog>

#include "reports/page_render.h"
#include "reports/print_services.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace tolmo::reports {

class PagePreviewWindow : public QDialog {
  Q_OBJECT

 public:
  // Zoom 1..8; pixels per millimetre are 1.25 times the zoom.
  static constexpr int kMinZoom = 1;
  static constexpr int kMaxZoom = 8;

  PagePreviewWindow(const RecordedDocument& doc, const PrinterChoice& to, QWidget* parent = nullptr);
  ~PagePreviewWindow() override;

  int page() const { return page_; }  // 0-based
  int zoom() const { return zoom_; }
  void ShowPage(int index);
  void SetZoom(int zoom);

 private:
  void Refresh();
  void Print();

  RecordedDocument doc_;
  PrinterChoice to_;
  int page_ = 0;
  int zoom_ = 3;
  QScrollArea* scroll_ = nullptr;
  QLabel* image_ = nullptr;
  QLabel* page_label_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* zoom_in_ = nullptr;
  QPushButton* zoom_out_ = nullptr;
};

}  // namespace tolmo::reports
