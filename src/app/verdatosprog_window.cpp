#include "app/verdatosprog_window.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSysInfo>
#include <QtGlobal>

#include "app/ventana1_window.h"
#include "core/session.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/window_placing.h"

namespace tolmo::app {
namespace {

constexpr int kCaptionX = 15;
constexpr int kCaptionWidth = 150;
constexpr int kValueX = 170;
constexpr int kValueWidth = 415;
constexpr int kRowHeight = 20;

// The full text of a label whose shown text may be shortened.
constexpr const char* kFullText = "fullText";

QString FullText(const QLabel* label) {
  const QVariant full = label->property(kFullText);
  return full.isValid() ? full.toString() : label->text();
}

void CopyToClipboard(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace

QString CompilerText() {
#if defined(__clang__)
  return QStringLiteral("Clang ") + QStringLiteral(__clang_version__);
#elif defined(__GNUC__)
  return QStringLiteral("GCC ") + QStringLiteral(__VERSION__);
#else
  return QStringLiteral("C++");
#endif
}

QString LanguageText() {
  QString text = QStringLiteral("C++%1").arg(__cplusplus / 100 % 100);
#if defined(_GLIBCXX_RELEASE)
  text += QStringLiteral(" (libstdc++ %1)").arg(_GLIBCXX_RELEASE);
#endif
  return text + QStringLiteral(" - Qt Widgets ") + QString::fromLatin1(qVersion());
}

QStringList SystemLines() {
  return {QSysInfo::prettyProductName(),
          QStringLiteral("Nucleo ") + QSysInfo::kernelType() + QLatin1Char(' ') +
              QSysInfo::kernelVersion(),
          QStringLiteral("Arquitectura ") + QSysInfo::currentCpuArchitecture()};
}

QString PlatformText() {
  // The variable OS names the platform where it is set; a Linux desktop
  // usually has none, and the window system says more.
  const QString os = qEnvironmentVariable("OS");
  if (!os.isEmpty()) return os;
  return QSysInfo::kernelType() + QStringLiteral(" (") + QGuiApplication::platformName() +
         QLatin1Char(')');
}

VerDatosProg::VerDatosProg(const core::Session& session, const QString& id, const QString& library,
                           const QString& image, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("VERDATOSPROG"));
  setWindowTitle(QStringLiteral("Datos del programa"));
  setFixedSize(kWidth, kHeight);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("AMARILLOPALIDO")));

  const QColor program_color = ui::MICOLOR(QStringLiteral("ROJO"));
  const QColor build_color = ui::MICOLOR(QStringLiteral("VERDEBOSQUE"));
  const QColor system_color(204, 102, 0);

  const QString exe = core::FICHERO_PROGRAMA(QStringLiteral("RUTAFICHEROEXE"));
  const QDateTime exe_time = QFileInfo(exe).lastModified();
  const QString exe_text =
      exe + QStringLiteral(" - ") + exe_time.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));

  int y = 12;
  AddLabel(QStringLiteral("L_Programa"), QStringLiteral("Datos del programa:"), kCaptionX, y,
           kCaptionWidth, nullptr);
  AddLabel(QStringLiteral("L_ProgramaValor"), core::VERSION_PROGRAMA(id), kValueX, y, kValueWidth,
           &program_color);
  y += 22;
  QLabel* exe_label = AddLabel(QStringLiteral("L_Ejecutable"), exe_text, kValueX, y, kValueWidth,
                               &program_color);
  // A long path is shortened in the middle; copying takes it whole.
  exe_label->setProperty(kFullText, exe_text);
  exe_label->setToolTip(exe_text);
  exe_label->setText(exe_label->fontMetrics().elidedText(exe_text, Qt::ElideMiddle, kValueWidth));

  y += 30;
  AddLabel(QStringLiteral("L_Compilador"), QStringLiteral("Compilador:"), kCaptionX, y,
           kCaptionWidth, nullptr);
  AddLabel(QStringLiteral("L_CompiladorValor"), CompilerText(), kValueX, y, kValueWidth, &build_color);
  y += 22;
  AddLabel(QStringLiteral("L_Lenguaje"), QStringLiteral("Lenguaje Programa:"), kCaptionX, y,
           kCaptionWidth, nullptr);
  AddLabel(QStringLiteral("L_LenguajeValor"), LanguageText(), kValueX, y, kValueWidth, &build_color);
  y += 22;
  AddLabel(QStringLiteral("L_Libreria"), QStringLiteral("Libreria grafica:"), kCaptionX, y,
           kCaptionWidth, nullptr);
  AddLabel(QStringLiteral("L_LibreriaValor"), library, kValueX, y, kValueWidth, &build_color);

  y += 30;
  AddLabel(QStringLiteral("L_Sistema"), QStringLiteral("Sistema Operativo:"), kCaptionX, y,
           kCaptionWidth, nullptr);
  const QStringList system = SystemLines();
  for (int i = 0; i < system.size(); ++i) {
    AddLabel(QStringLiteral("L_SistemaValor%1").arg(i + 1), system[i], kValueX, y, kValueWidth,
             &system_color);
    y += 22;
  }
  y += 8;
  AddLabel(QStringLiteral("L_Plataforma"), QStringLiteral("Plataforma:"), kCaptionX, y,
           kCaptionWidth, nullptr);
  AddLabel(QStringLiteral("L_PlataformaValor"), PlatformText(), kValueX, y, kValueWidth,
           &system_color);

  if (!image.isEmpty() && QFileInfo(image).isFile()) {
    const QPixmap picture(image);
    if (!picture.isNull()) {
      auto* shown = new QLabel(this);
      shown->setObjectName(QStringLiteral("L_Imagen"));
      shown->setGeometry(kCaptionX, 250, 140, 70);
      shown->setAlignment(Qt::AlignCenter);
      shown->setPixmap(picture.scaled(shown->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
  }

  const int buttons_y = kHeight - 55;
  auto add_button = [&](const QString& name, const QString& caption, int x) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setGeometry(x, buttons_y, 100, 30);
    return b;
  };
  QPushButton* routes = add_button(QStringLiteral("Bt_Rutas"), QStringLiteral("Rutas"), 200);
  QPushButton* copy = add_button(QStringLiteral("Bt_Copiar"), QStringLiteral("Copiar"), 320);
  copy->setToolTip(QStringLiteral("Copiar datos al portapapeles"));
  QPushButton* leave = add_button(QStringLiteral("Bt_Salir"), QStringLiteral("Salir"), 440);
  leave->setDefault(true);
  connect(routes, &QPushButton::clicked, this, [this] { ShowRoutes(); });
  connect(copy, &QPushButton::clicked, this, [this] { CopyLabels(); });
  connect(leave, &QPushButton::clicked, this, &QDialog::accept);
}

QLabel* VerDatosProg::AddLabel(const QString& name, const QString& text, int x, int y, int width,
                               const QColor* color) {
  auto* label = new QLabel(text, this);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(x, y, width, kRowHeight);
  if (color != nullptr) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, *color);
    label->setPalette(palette);
  }
  labels_.push_back(label);
  return label;
}

QString VerDatosProg::RoutesText() const {
  const QString current = QDir::toNativeSeparators(QDir::currentPath());
  QStringList lines;
  lines << QStringLiteral("GetCurrentFolder: ") + current << QStringLiteral("Curdir: ") + current
        << QStringLiteral("SET(_SET_DEFAULT): ") + session_.DefaultTableFolder()
        << QStringLiteral("gettempdir: ") + QDir::toNativeSeparators(QDir::tempPath()) << QString()
        << QStringLiteral("Ruta del programa: ") + session_.RUTAPROGRAMA
        << QStringLiteral("Ruta de la empresa: ") + session_.RUTAEMPRESA;
  return lines.join(QLatin1Char('\n'));
}

QString VerDatosProg::LabelsText() const {
  QString text;
  for (const QLabel* label : labels_) {
    const QString t = FullText(label);
    if (!t.isEmpty()) text += t + QLatin1Char('\n');
  }
  return text;
}

void VerDatosProg::ShowRoutes() {
  const QString text = RoutesText();
  CopyToClipboard(text);
  ui::MsgInfo(text, QStringLiteral("Rutas del programa"));
}

void VerDatosProg::CopyLabels() {
  const QString text = LabelsText();
  CopyToClipboard(text);
  ui::MsgInfo(text, QStringLiteral("Datos del portapapeles"));
}

void VERDATOSPROG(Ventana1& main, const QString& id, const QString& library, const QString& image) {
  core::ActiveFunction active("VERDATOSPROG");
  VerDatosProg box(main.session(), id, library, image, &main);
  ui::VENTANACENTRAR(&box, &main);
  box.exec();
}

}  // namespace tolmo::app
