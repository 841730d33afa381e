#include "journal/posting_intent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "core/file_ops.h"

namespace tolmo::journal {

namespace {

constexpr const char* kMagic = "TOLMO-PENDIENTE 1";
// The byte a waiting copy holds a shared lock on.
constexpr off_t kWaitingByte = 1;

PostingStepHook step_hook = nullptr;

QByteArray Money(const core::Amount& a) { return QByteArray::number(static_cast<qlonglong>(a.millionths())); }

bool ParseMoney(const QByteArray& text, core::Amount* out) {
  bool ok = false;
  const qlonglong m = text.toLongLong(&ok);
  if (ok) *out = core::Amount::FromMillionths(m);
  return ok;
}

bool WriteAllAt(int fd, const char* data, size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

QString OsText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QByteArray Serialize(const PostingIntent& in) {
  QByteArray out = QByteArray(kMagic) + '\n';
  out += "ASIENTO\t" + QByteArray::number(static_cast<qlonglong>(in.number)) + '\t' +
         QByteArray::number(in.base) + '\t' + in.date.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\t' +
         QByteArray::number(in.company) + '\t' + QByteArray::number(in.balance_mode) + '\n';
  for (const IntentLine& l : in.lines)
    out += "APUNTE\t" + QByteArray::number(l.line_number) + '\t' +
           QByteArray::number(static_cast<qlonglong>(l.account)) + '\t' + Money(l.debit) + '\t' +
           Money(l.credit) + '\t' + l.text.toUtf8().toPercentEncoding() + '\n';
  for (uint32_t r : in.removed) out += "BORRAR\t" + QByteArray::number(r) + '\n';
  for (const IntentBalance& b : in.balances)
    out += "SALDO\t" + QByteArray::number(static_cast<qlonglong>(b.account)) + '\t' + Money(b.amount) + '\n';
  out += "FIN\n";
  return out;
}

}  // namespace

void SetPostingStepHook(PostingStepHook hook) { step_hook = hook; }
void PostingStep(const char* step) {
  if (step_hook != nullptr) step_hook(step);
}

IntentFile* IntentFile::For(const QString& table_path, QString* error) {
  static std::map<QString, std::unique_ptr<IntentFile>> files;
  const QFileInfo info(table_path);
  const QString path = info.dir().filePath(info.completeBaseName() + QStringLiteral(".PEN"));
  auto it = files.find(path);
  if (it != files.end()) {
    // The folder may have been replaced meanwhile (a copy restored, tests
    // starting again): only the file that is there now counts.
    struct stat there {}, ours {};
    if (::stat(QFile::encodeName(path).constData(), &there) == 0 && ::fstat(it->second->fd_, &ours) == 0 &&
        there.st_ino == ours.st_ino && there.st_dev == ours.st_dev)
      return it->second.get();
    ::close(it->second->fd_);
    files.erase(it);
  }
  const bool existed = QFileInfo::exists(path);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error)
      *error = QStringLiteral("No se puede abrir el fichero %1: %2").arg(QDir::toNativeSeparators(path), OsText(errno));
    return nullptr;
  }
  if (!existed) {
    // The new name must survive a power loss as much as what is in it.
    core::SyncFolder(info.dir().path());
  }
  auto file = std::unique_ptr<IntentFile>(new IntentFile(path, fd));
  return files.emplace(path, std::move(file)).first->second.get();
}

bool IntentFile::Write(const PostingIntent& intent, QString* error) {
  // Written over the earlier intent in place, with its end marked by a NUL:
  // a file that keeps its size is flushed without its metadata.
  const QByteArray bytes = Serialize(intent) + '\0';
  const bool ok = WriteAllAt(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), 0) && ::fdatasync(fd_) == 0;
  if (!ok) {
    const int err = errno;
    if (error)
      *error = QStringLiteral("No se puede escribir el fichero %1: %2").arg(QDir::toNativeSeparators(path_), OsText(err));
    // Whatever part of it reached the file has no "FIN": it is no intent.
    (void)Clear();
    return false;
  }
  size_ = bytes.size() - 1;
  return true;
}

bool IntentFile::Append(const QByteArray& line, bool flush) {
  const QByteArray bytes = line + '\0';  // the new end
  if (!WriteAllAt(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), size_)) return false;
  size_ += line.size();
  return !flush || ::fdatasync(fd_) == 0;
}

bool IntentFile::Mark(const BalanceMark& m) {
  return Append("HECHO\t" + QByteArray::number(static_cast<qlonglong>(m.account)) + '\t' + Money(m.before) + '\t' +
                    Money(m.after) + '\n',
                false);
}

bool IntentFile::MarkTakeBack() { return Append("DESHACER\n", true); }

bool IntentFile::empty() {
  char first = 0;
  return ::pread(fd_, &first, 1, 0) != 1 || first == '\0';
}

std::optional<PostingIntent> IntentFile::Read(bool* torn) {
  if (torn) *torn = false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_size == 0) return std::nullopt;
  // An intent is a few kilobytes; anything far larger is not one of ours.
  constexpr off_t kLargest = 16 << 20;
  QByteArray bytes(static_cast<qsizetype>(std::min<off_t>(st.st_size, kLargest)), '\0');
  const ssize_t n = ::pread(fd_, bytes.data(), static_cast<size_t>(bytes.size()), 0);
  if (n < 0) return std::nullopt;
  bytes.truncate(n);
  // What follows the first NUL is left from earlier, longer intents.
  const qsizetype end = bytes.indexOf('\0');
  if (end >= 0) bytes.truncate(end);
  if (bytes.isEmpty()) return std::nullopt;
  size_ = bytes.size();
  const QList<QByteArray> rows = bytes.split('\n');
  PostingIntent in;
  bool header = false, finished = false;
  // Only whole rows count: the last one, without its newline, was cut.
  const qsizetype whole = bytes.endsWith('\n') ? rows.size() - 1 : rows.size() - 1;
  for (qsizetype i = 0; i < whole; ++i) {
    const QList<QByteArray> f = rows[i].split('\t');
    const QByteArray& kind = f[0];
    bool ok = true;
    if (i == 0) {
      ok = rows[i] == kMagic;
    } else if (kind == "ASIENTO" && f.size() == 6) {
      in.number = f[1].toLongLong(&ok);
      in.base = ok ? f[2].toUInt(&ok) : 0;
      in.date = QDate::fromString(QString::fromLatin1(f[3]), QStringLiteral("yyyyMMdd"));
      in.company = ok ? f[4].toInt(&ok) : 0;
      in.balance_mode = ok ? f[5].toInt(&ok) : 0;
      header = ok;
    } else if (kind == "APUNTE" && f.size() == 6 && !finished) {
      IntentLine l;
      l.line_number = f[1].toInt(&ok);
      if (ok) l.account = f[2].toLongLong(&ok);
      ok = ok && ParseMoney(f[3], &l.debit) && ParseMoney(f[4], &l.credit);
      l.text = QString::fromUtf8(QByteArray::fromPercentEncoding(f[5]));
      in.lines.push_back(l);
    } else if (kind == "BORRAR" && f.size() == 2 && !finished) {
      in.removed.push_back(f[1].toUInt(&ok));
    } else if (kind == "SALDO" && f.size() == 3 && !finished) {
      IntentBalance b;
      b.account = f[1].toLongLong(&ok);
      ok = ok && ParseMoney(f[2], &b.amount);
      in.balances.push_back(b);
    } else if (kind == "FIN" && f.size() == 1) {
      finished = true;
    } else if (kind == "HECHO" && f.size() == 4 && finished) {
      BalanceMark m;
      m.account = f[1].toLongLong(&ok);
      ok = ok && ParseMoney(f[2], &m.before) && ParseMoney(f[3], &m.after);
      in.marks.push_back(m);
    } else if (kind == "DESHACER" && finished) {
      in.take_back = true;
    } else {
      ok = false;
    }
    if (!ok) break;
    if (i == 0) continue;
  }
  if (!header || !finished) {
    if (torn) *torn = true;
    return std::nullopt;
  }
  return in;
}

bool IntentFile::Clear() {
  size_ = 0;
  return WriteAllAt(fd_, "", 1, 0);
}

void IntentFile::StartWaiting() {
  if (waiting_) return;
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kWaitingByte;
  fl.l_len = 1;
  waiting_ = ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
}

void IntentFile::StopWaiting() {
  if (!waiting_) return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kWaitingByte;
  fl.l_len = 1;
  (void)::fcntl(fd_, F_OFD_SETLK, &fl);
  waiting_ = false;
}

bool IntentFile::SomeoneWaiting() {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kWaitingByte;
  fl.l_len = 1;
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace tolmo::journal
