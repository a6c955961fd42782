// The tunnel service run for real: in a network namespace of its own, with
// the fake core, spoken to over its socket like the application speaks to
// it, beside the LAN a test gives it. The one ground every test of the
// running service stands on, put together of the parts that each do one job;
// a test reaches each part's helpers by name.
#pragma once

#include "AccountSends.h"
#include "NetworkSpaces.h"
#include "ServiceClient.h"
#include "ServiceUnderTest.h"
#include "TestLan.h"
#include "TunnelSteps.h"
#include "Wait.h"

#include <gtest/gtest.h>

namespace vesk::tunnel::fixture {

// The parts are made in the order they are listed and go in the reverse:
// the processes end before the namespaces they run in go.
class ServiceInNamespace : public NetworkSpaces,
                           public TestLan,
                           public ServiceUnderTest,
                           public AccountSends,
                           public TunnelSteps {
public:
    ServiceInNamespace()
        : TestLan(static_cast<NetworkSpaces&>(*this)),
          ServiceUnderTest(static_cast<NetworkSpaces&>(*this)),
          AccountSends(*this, static_cast<ServiceUnderTest&>(*this)),
          TunnelSteps(*this, static_cast<ServiceUnderTest&>(*this)) {}

    // Makes the namespace and readies the core; empty when both stand, else
    // why they cannot here (the caller skips). The service is not started.
    QString setUp() {
        if (QString missing = make(); !missing.isEmpty()) return missing;
        return prepare();
    }
};

// The service started in its namespace before each test.
class ServiceTest : public ::testing::Test, public ServiceInNamespace {
protected:
    void SetUp() override {
        if (const QString missing = setUp(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_NO_FATAL_FAILURE(ready());
        ASSERT_NO_FATAL_FAILURE(startService());
    }
    // What stands before the service starts.
    virtual void ready() {}
};

// The service started beside a LAN with a router and a host beyond it.
class ServiceBesideALanTest : public ServiceTest {
protected:
    void ready() override { addLanWithAHostBeyond(); }
};

}  // namespace vesk::tunnel::fixture
