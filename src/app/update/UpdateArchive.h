// Unpacks an update archive (ZIP) into a folder of its own without letting
// any entry reach outside it: absolute names, ".." components, links that
// point outside the archive's own tree, hard links, devices, pipes and
// sockets are refused, nothing is written through a link, and the number of
// entries and the bytes written are capped. The archive has already been
// checked against its signed sum; these rules hold all the same, so a fault
// in the signing chain cannot write into the user's files.
#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace vesk::UpdateArchive {

struct Limits {
    qint64 entries = 20'000;
    qint64 bytes = qint64(2) << 30;  // everything unpacked, 2 GiB
};

// Why an archive was refused; for the log, never shown as it stands.
struct Refusal {
    QString reason;
};

// Unpacks into `target`, a folder that exists and is empty. On a refusal
// the folder may hold part of the archive; the caller removes it.
std::expected<void, Refusal> extract(const QString& archive, const QString& target,
                                     const Limits& limits = {});
std::expected<void, Refusal> extractBytes(const QByteArray& archive, const QString& target,
                                          const Limits& limits = {});

// Whether an entry name may be unpacked: relative, not empty, no ".."
// component. Exposed for tests.
bool isSafeName(const QByteArray& name);
// Whether a symbolic link named `name` pointing at `link` stays inside the
// archive's tree: relative, climbing only at its start and never above the
// tree's top.
bool isSafeLink(const QByteArray& name, const QByteArray& link);

}  // namespace vesk::UpdateArchive
