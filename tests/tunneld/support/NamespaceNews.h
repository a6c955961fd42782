// What the kernel tells of the test's namespace as it happens: its nftables
// changes, and its policy rules taken away. A listener is opened in the
// namespace and read when a test looks, so that a change no listing would
// catch between two looks (a table deleted and made again at once) is told.
#pragma once

#include "Descriptor.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vesk::tunnel::fixture {

// A listener of the kernel's nftables news in the namespace `space`.
quelt::Descriptor nftablesNews(const quelt::Descriptor& space);
// A listener of the namespace's policy rules taken away (IPv4 and IPv6).
quelt::Descriptor ruleNews(const quelt::Descriptor& space);

// An attribute of an nftables message, by its number.
std::optional<QByteArrayView> nftablesAttribute(QByteArrayView message, int number);
// Reads away what was told so far.
void drainNews(int news);

// Of what `news` told since it was last read: how many tables named
// `table` were deleted; nothing when the kernel dropped news meanwhile.
std::optional<int> tablesDeleted(int news, const QString& table);
// Of what `news` (ruleNews) told since it was last read: how many rules
// were taken away; nothing when the kernel dropped news meanwhile.
std::optional<int> rulesDeleted(int news);

}  // namespace vesk::tunnel::fixture
