// The application owner over the rig's fakes (DelegateRig.h), torn down
// after every test: the ground the owner's tests share.
#pragma once

#include "shell/AppDelegate.h"

#include "DelegateRig.h"

#include "BuildSettings.h"
#include "ScriptedConnection.h"
#include "TestSupport.h"

#include "IdleTime.h"
#include "NotificationCenter.h"
#include "ScriptedPasteboard.h"
#include "ScriptedProcesses.h"
#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "booster/BoosterModel.h"
#include "reminders/Reminders.h"
#include "site/SiteCookies.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace vesk;
using namespace Qt::StringLiterals;
using Kind = AppConnection::PhaseKind;
using Policy = AppDelegate::Policy;
using namespace vesk::test;

namespace {

inline QString serviceLink() {
    return u"https://"_s + quelt::BuildSettings::clipboardHosts().first() + u"/sub/Tok3n"_s;
}

}  // namespace

class AppDelegateTest : public ::testing::Test, public test::DelegateRig {
protected:
    void TearDown() override { tearDown(); }
};
