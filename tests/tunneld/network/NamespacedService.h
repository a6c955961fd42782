// The names the tests of the networks a user joins know the shared ground by
// (support/ServiceInNamespace.h): the service run for real in a network
// namespace of its own, with the fake core, beside a LAN in a second
// namespace at the far end of a veth pair.
#pragma once

#include "support/ServiceInNamespace.h"

#include "network/PolicyRoutes.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace vesk::tunnel::namespaced {

using namespace Qt::StringLiterals;

// The service not yet started: a test calls setUp(), then startService().
using NamespacedService = fixture::ServiceInNamespace;
using ServiceClient = fixture::ServiceClient;

constexpr uid_t otherUser = fixture::otherAccount;

inline QJsonObject keptOnSettings() {
    return fixture::keepOnSettings;
}

}  // namespace vesk::tunnel::namespaced
