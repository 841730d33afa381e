#include "reports/zip_writer.h"

#include <QDateTime>
#include <QSaveFile>
#include <array>

namespace tolmo::reports {

namespace {

const std::array<quint32, 256>& CrcTable() {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

void Put16(QByteArray& out, quint16 v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>(v >> 8));
}

void Put32(QByteArray& out, quint32 v) {
  Put16(out, static_cast<quint16>(v & 0xFFFF));
  Put16(out, static_cast<quint16>(v >> 16));
}

// The time of writing in the zip format's DOS form.
void DosDateTime(quint16* time, quint16* date) {
  QDateTime now = QDateTime::currentDateTime();
  QDate d = now.date();
  QTime t = now.time();
  int year = d.year() < 1980 ? 1980 : d.year();
  *time = static_cast<quint16>((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
  *date = static_cast<quint16>(((year - 1980) << 9) | (d.month() << 5) | d.day());
}

}  // namespace

quint32 Crc32(const QByteArray& data) {
  const auto& t = CrcTable();
  quint32 c = 0xFFFFFFFFu;
  for (char ch : data) c = t[(c ^ static_cast<quint8>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void ZipWriter::AddStored(const QString& name, const QByteArray& data) {
  entries_.push_back({name.toUtf8(), data, Crc32(data), static_cast<quint32>(data.size()), 0});
}

void ZipWriter::AddDeflated(const QString& name, const QByteArray& data) {
  // qCompress gives a 4-byte length, the 2-byte zlib header, the raw deflate
  // stream and a 4-byte Adler-32; zip wants the raw stream alone.
  QByteArray z = qCompress(data, 6);
  if (z.size() < 10) {
    AddStored(name, data);
    return;
  }
  QByteArray raw = z.mid(6, z.size() - 10);
  entries_.push_back({name.toUtf8(), raw, Crc32(data), static_cast<quint32>(data.size()), 8});
}

QByteArray ZipWriter::Archive() const {
  quint16 time = 0, date = 0;
  DosDateTime(&time, &date);
  QByteArray out, central;
  for (const Entry& e : entries_) {
    quint32 offset = static_cast<quint32>(out.size());
    const quint16 version = e.method == 8 ? 20 : 10;
    const quint16 flags = 0x0800;  // names in UTF-8
    Put32(out, 0x04034b50);
    Put16(out, version);
    Put16(out, flags);
    Put16(out, e.method);
    Put16(out, time);
    Put16(out, date);
    Put32(out, e.crc);
    Put32(out, static_cast<quint32>(e.data.size()));
    Put32(out, e.size);
    Put16(out, static_cast<quint16>(e.name.size()));
    Put16(out, 0);
    out.append(e.name);
    out.append(e.data);

    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, version);
    Put16(central, flags);
    Put16(central, e.method);
    Put16(central, time);
    Put16(central, date);
    Put32(central, e.crc);
    Put32(central, static_cast<quint32>(e.data.size()));
    Put32(central, e.size);
    Put16(central, static_cast<quint16>(e.name.size()));
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central.append(e.name);
  }
  quint32 central_offset = static_cast<quint32>(out.size());
  out.append(central);
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<quint16>(entries_.size()));
  Put16(out, static_cast<quint16>(entries_.size()));
  Put32(out, static_cast<quint32>(central.size()));
  Put32(out, central_offset);
  Put16(out, 0);
  return out;
}

bool ZipWriter::WriteTo(const QString& path) const {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray data = Archive();
  if (f.write(data) != data.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

}  // namespace tolmo::reports
