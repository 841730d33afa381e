// A minimal zip archive writer for the office documents the exports produce
// (OpenDocument packages and Office Open XML). Entries are kept in memory and
// written in the order they were added; the OpenDocument "mimetype" entry must
// come first and stored, which AddStored gives.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace tolmo::reports {

class ZipWriter {
 public:
  // An entry stored without compression.
  void AddStored(const QString& name, const QByteArray& data);
  // An entry compressed with deflate.
  void AddDeflated(const QString& name, const QByteArray& data);
  // The whole archive.
  QByteArray Archive() const;
  // Writes the archive to `path`, replacing it; false when it cannot be written.
  bool WriteTo(const QString& path) const;

 private:
  struct Entry {
    QByteArray name;
    QByteArray data;  // as stored in the archive
    quint32 crc = 0;
    quint32 size = 0;  // uncompressed
    quint16 method = 0;
  };
  std::vector<Entry> entries_;
};

quint32 Crc32(const QByteArray& data);

}  // namespace tolmo::reports
