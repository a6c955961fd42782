// The service's own picture paths: reader pages, screenshots, posters and
// the picture endpoint with its parameters in the query. A plain,
// case-sensitive prefix test: a full link is never one of ours.
#pragma once

#include <QStringView>

namespace quelt::VeskPictures {

bool isOurs(QStringView path);

}  // namespace quelt::VeskPictures
