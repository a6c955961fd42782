// The tests of the service as the application meets it, over the shared
// ground of the running service (support/ServiceInNamespace.h): the service
// started in its namespace before each test.
#pragma once

#include "support/ServiceInNamespace.h"

#include "LockTable.h"
#include "PolicyRoutes.h"
#include "ProjectConfigurations.h"
#include "ServiceInstall.h"
#include "core/ForeignConfig.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace vesk::tunnel::servicetest {

using namespace Qt::StringLiterals;
using namespace fixture;
using quelt::test::waitFor;

using TunnelServiceTest = ServiceTest;
using Client = ServiceClient;

constexpr uid_t nobody = 65534;

}  // namespace vesk::tunnel::servicetest
