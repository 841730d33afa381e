// The report engine's test helpers (print services double, scripted dialogs,
// the PDF and spreadsheet readers, one QApplication), shared with this
// folder's tests.
#include "reports/reports_test_support.cpp"
#include "reports/sheet_readers.cpp"
