// The connection's parts with the tunnel service installed: one start went
// to it and was stopped, so every start goes straight to the service. The
// service's status events as it sends them, and the message the panel shows
// under the status: the ground of the tests of what a start that fails, or a
// tunnel the service holds closed, says.
#pragma once

#include "ConnectionParts.h"

#include "tray/ConnectionPanel.h"

#include <gtest/gtest.h>

#include <optional>

namespace vesk::test {

class InstalledServiceTest : public ::testing::Test {
protected:
    using Phase = ConnectionModel::Phase;
    using TunnelSession = platform::TunnelSession;

    void SetUp() override {
        parts.make();
        ASSERT_TRUE(parts.addSetup());
        parts.model->connect();
        parts.activation->finish();
        quelt::test::settle();
        parts.model->disconnect();
        parts.session().setStatus(platform::TunnelSession::disconnected);
        quelt::test::settle();
    }

    std::optional<QString> message() const {
        return ConnectionPanel::message(parts.model->trouble(), parts.model->setup()->serverNote());
    }

    // The service's status event: the status and its reason together.
    void serviceSays(int status, std::optional<QString> reason) {
        parts.session().setReason(std::move(reason));
        parts.session().setStatus(status);
        quelt::test::settle();
    }

    ConnectionParts parts;
};

}  // namespace vesk::test
