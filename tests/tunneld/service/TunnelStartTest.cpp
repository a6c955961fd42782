// A start as the application asks for it: the whole system through the tunnel,
// the configurations refused, the core confined, the resolver link.
#include "TunnelServiceFixture.h"

namespace vesk::tunnel::servicetest {
namespace {

// Follows one connection from off to off: the checks between the start and the stop hold only
// while the tunnel stands, so they come after the watch has shown 3 and before the stop is sent.
// What the core received and reported about itself is read from files in `received_`.
TEST_F(TunnelServiceTest, ConnectsTheWholeSystemAndLeavesNothingAfterAStop) {
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    // The watch answers with the status of the moment, here 1 for off. It has to be asked for
    // before the start, or the 2 and 3 that follow could be missed.
    EXPECT_EQ(watcher.request({{u"op"_s, u"watch"_s}}).value(u"status"), 1);

    const QList<quelt::ShareKey> keys = twoKeys();
    // A configuration that asks for an MTU of its own.
    QJsonObject ownMtu =
        QJsonDocument::fromJson(quelt::ForeignConfig::build(keys).toUtf8()).object();
    // Qt's JSON getters hand out copies, so a change deep inside reaches the document only if each
    // level is put back into the one above: settings into the inbound, the inbound into the list,
    // the list into the document. Leave out one step and the 9000 is lost, and the MTU checks
    // below would then prove nothing.
    QJsonArray inbounds = ownMtu.value(u"inbounds").toArray();
    QJsonObject tunInbound = inbounds.at(0).toObject();
    QJsonObject tunSettings = tunInbound.value(u"settings").toObject();
    tunSettings.insert(u"MTU"_s, 9000);
    tunInbound.insert(u"settings"_s, tunSettings);
    inbounds.replace(0, tunInbound);
    ownMtu.insert(u"inbounds"_s, inbounds);
    // The id of the first key goes along with the configuration as the chosen server. It comes
    // back below as the `outboundTag` of the rule tagged `quelt-main`.
    const QJsonObject started = control.request(startRequest(
        QString::fromUtf8(QJsonDocument(ownMtu).toJson(QJsonDocument::Compact)), keys[0].id));
    ASSERT_EQ(started.value(u"ok"), true) << QJsonDocument(started).toJson().toStdString();
    // The whole list is compared, so a status skipped or told twice fails as well. Reaching 3 is
    // also what lets the files and routes below be read without a wait of their own.
    EXPECT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));

    const QJsonObject status = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(status.value(u"status"), 3);
    // The date is in milliseconds since the epoch. A missing field reads as 0 and a date in
    // seconds is about a thousand times too small; both miss the present by far more than the
    // minute allowed here.
    EXPECT_LT(
        std::abs(status.value(u"connectedDate").toInteger() - QDateTime::currentMSecsSinceEpoch()),
        60000);

    // The system's traffic goes through the tunnel; the core's own does not.
    EXPECT_TRUE(interfaceUp());
    EXPECT_TRUE(tableLeft());
    // The interface's MTU is the service's, whatever the configuration asked.
    EXPECT_TRUE(shown({u"link"_s, u"show"_s, u"dev"_s, plan.tunName}).contains(" mtu 1500 "));
    // The default route goes by a nexthop object, not straight by the device. For IPv4 the
    // object's id is the table's own number, and the leak tests use that number plus one for IPv6:
    // with a table 100, say, hops 100 and 101.
    EXPECT_TRUE(shown({u"-4"_s, u"route"_s, u"show"_s, u"table"_s, tableText()})
                    .contains("default nhid " + tableText().toLatin1() + " dev " +
                              plan.tunName.toLatin1()));
    const QByteArray account = QByteArray::number(coreUid_);
    for (const QString& family : {u"-4"_s, u"-6"_s}) {
        const QByteArray rules = shown({family, u"rule"_s, u"show"_s});
        // A range whose two ends are the same account picks that single account. Its lookups go to
        // the main table and so outside, while the rule checked next sends everyone else's to the
        // tunnel's table. Both families need the pair, since IPv4 and IPv6 rules are separate
        // lists.
        EXPECT_TRUE(rules.contains("uidrange " + account + "-" + account + " lookup main"))
            << rules.toStdString();
        EXPECT_TRUE(rules.contains("from all lookup " + tableText().toLatin1()));
    }

    // What reached the core: resolved, pinned, marked, measured, no log file.
    QFile receivedFile(received_ + u"/config.json"_s);
    ASSERT_TRUE(receivedFile.open(QIODevice::ReadOnly));
    const QJsonObject config = QJsonDocument::fromJson(receivedFile.readAll()).object();
    for (const QJsonValue& rule : config.value(u"routing").toObject().value(u"rules").toArray())
        if (rule.toObject().value(u"ruleTag") == u"quelt-main"_s) {
            // The id sent with the start request must be the one that this rule names, not the
            // second key's.
            EXPECT_EQ(rule.toObject().value(u"outboundTag"), keys[0].id);
        }
    const QJsonArray outbounds = config.value(u"outbounds").toArray();
    // Three fixed outbounds come first (freedom, blackhole and dns, as the test of the project's
    // outbounds spells out), then one for each key: 3 + 2 = 5, with the first key at index 3.
    ASSERT_EQ(outbounds.size(), 5);
    EXPECT_EQ(outbounds.at(3).toObject().value(u"protocol"), u"vless"_s);
    // The secret did travel as far as the core. Without this, the searches below that must not
    // find it in command lines and readable files would pass for a secret that was never sent.
    EXPECT_TRUE(QJsonDocument(outbounds.at(3).toObject()).toJson().contains(secret.toLatin1()));
    // The core cannot mark its sockets (it has no privilege): no outbound
    // asks for a mark, which would fail every connection.
    for (const QJsonValue& outbound : outbounds)
        EXPECT_EQ(outbound.toObject()
                      .value(u"streamSettings")
                      .toObject()
                      .value(u"sockopt")
                      .toObject()
                      .value(u"mark")
                      .toInt(0),
                  0);
    // Only the loopback address is fixed; the port after the colon may be any. The core's metrics
    // must not be offered on an address that other machines reach.
    EXPECT_TRUE(config.value(u"metrics")
                    .toObject()
                    .value(u"listen")
                    .toString()
                    .startsWith(u"127.0.0.1:"_s));
    EXPECT_FALSE(config.value(u"log").toObject().contains(u"error"));
    EXPECT_EQ(config.value(u"log").toObject().value(u"access"), u"none"_s);
    // The settings are compared as a whole: the 9000 asked for has become 1500, the name is the
    // one the service planned, and any further field would fail.
    EXPECT_EQ(config.value(u"inbounds").toArray().at(0).toObject().value(u"settings").toObject(),
              (QJsonObject{{u"MTU"_s, 1500}, {u"name"_s, plan.tunName}}));

    // The core runs as its own account with no capability at all, inherits
    // no descriptor but the tunnel device's, and no environment but PATH
    // and that descriptor's number.
    QMap<QByteArray, QByteArray> identity;
    // Each line is a name and a value, split at the first equals sign because the values hold such
    // signs themselves: `env=PATH=/usr/bin:/bin` gives `env` and `PATH=/usr/bin:/bin`. Lines that
    // are empty or have no name are passed over.
    for (const QByteArray& line : receivedText(u"identity.txt"_s).split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0)
            identity.insert(line.left(equals), line.mid(equals + 1));
    EXPECT_EQ(identity.value("uid"), account);
    // The sets are compared as the text of sixteen hex digits, so a set missing from the report
    // reads as empty and fails instead of counting as zero. The bounding set matters too: while it
    // is empty, running another program cannot bring a capability back.
    for (const QByteArray set : {"capeff", "capprm", "capinh", "capbnd", "capamb"})
        EXPECT_EQ(identity.value(set), "0000000000000000") << set.constData();
    // With this flag set, running a setuid program gives the process no privilege it did not have.
    EXPECT_EQ(identity.value("nonewprivs"), "1");
    const QByteArray descriptor = identity.value("fds");
    bool number = false;
    // The value must be one plain number. If the core had inherited a second descriptor, the list
    // would not parse, `toInt` would give 0 and `number` would be false. Numbers 0 to 2 are the
    // standard streams, so the device's starts at 3.
    EXPECT_GE(descriptor.toInt(&number), 3);
    EXPECT_TRUE(number) << descriptor.constData();
    QList<QByteArray> environment = identity.value("env").split(';');
    // The order of an environment is not fixed, so it is sorted first; capitals sort before small
    // letters, which puts `PATH` ahead of `xray.tun.fd`. Comparing the whole list makes any other
    // variable a failure, and the number must be that of the descriptor found open above.
    std::ranges::sort(environment);
    EXPECT_EQ(environment, (QList<QByteArray>{"PATH=/usr/bin:/bin", "xray.tun.fd=" + descriptor}));

    // The configuration is in no command line and in no file others can read.
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        // A process may end between the listing and this read, and some folders of `/proc` belong
        // to no process. Whatever cannot be opened is passed over.
        if (cmdline.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(cmdline.readAll().contains(secret.toLatin1())) << entry.toStdString();
        }
    }
    // Hidden files are asked for by name of the flag, since Qt leaves them out otherwise and a
    // temporary file often starts with a dot.
    QDirIterator files(root_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        struct stat st {};
        // Only files whose mode lets others read are searched: 0644 is, 0600 is not, and may well
        // hold the secret. A file that vanished since the listing is passed over too.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !(st.st_mode & S_IROTH))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(secret.toLatin1())) << path.toStdString();
        }
    }

    // The observatory, from the core's canned metrics (the second is faster).
    const QJsonObject asked =
        control.request({{u"op"_s, u"message"_s}, {u"data"_s, u"{\"ask\":\"observatory\"}"_s}});
    ASSERT_EQ(asked.value(u"ok"), true) << QJsonDocument(asked).toJson().toStdString();
    // The reply's `data` is itself JSON written as a string, as the question's was, so it has to
    // be parsed a second time.
    const QJsonObject answer =
        QJsonDocument::fromJson(asked.value(u"data").toString().toUtf8()).object();
    EXPECT_EQ(answer.value(u"observatory").toObject().value(keys[0].id).toObject(),
              (QJsonObject{{u"alive"_s, true},
                           {u"ms"_s, 300},
                           {u"rtt"_s, 300},
                           {u"tried"_s, 0},
                           {u"failed"_s, 0}}));
    EXPECT_EQ(answer.value(u"observatory").toObject().value(keys[1].id).toObject().value(u"ms"),
              200);
    // The balancer's choice follows the measured times, 200 ms against 300 ms, and not the key the
    // user chose: that one is `keys[0]`, and the balancer still names `keys[1]`.
    EXPECT_EQ(answer.value(u"balancers").toObject().value(u"proxy"), keys[1].id);

    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    // Being told 1 after 5 is the signal that the clean-up is finished; the checks that follow
    // look once and do not wait.
    EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{5, 1}));
    EXPECT_FALSE(interfaceUp());
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(tableLeft());
    // A default `QJsonValue` is null, which Qt holds different from undefined, the value of an
    // absent field. So the answer must keep `connectedDate` and set it to null when the tunnel is
    // off.
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"connectedDate"), QJsonValue());
}

// The tunnel inbound is acceptable by itself, so the refusal can only come from the `socks` one
// beside it, which the message names. The missing `config.json` and the absent process show that
// the refusal came before any core was started.
TEST_F(TunnelServiceTest, RefusesAConfigurationThatWouldListenAndLaunchesNothing) {
    Client control;
    ASSERT_TRUE(control.open(socket_));
    const QJsonObject answer = control.request(startRequest(
        uR"({"inbounds":[{"protocol":"tun"},{"protocol":"socks","port":1080}],"outbounds":[]})"_s));
    EXPECT_EQ(answer.value(u"ok"), false);
    EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 2);
    EXPECT_EQ(answer.value(u"error").toObject().value(u"description"),
              u"В настройке посторонний вход «socks»."_s);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(QFile::exists(received_ + u"/config.json"_s));
    EXPECT_EQ(corePid(), 0);
}

// Each entry is a configuration with one thing wrong and the exact words it must be refused with.
// A new rule for configurations belongs here with its own entry, since the words are what tells
// one refusal from another.
TEST_F(TunnelServiceTest, RefusesEveryConfigurationTheCoreWouldReadOtherwise) {
    const QString tun = uR"({"protocol":"tun","settings":{"name":"xray0"}})"_s;
    // Adds a proper tunnel inbound in front of `rest`, so that its absence is not what the refusal
    // is about. The text is joined by hand and must stay so: a `QJsonObject` keeps one value per
    // name, and the repeated fields tested below would be gone.
    const auto withTun = [&tun](const QString& rest) {
        return u"{\"inbounds\":["_s + tun + u"],"_s + rest + u"}"_s;
    };
    // `stream` becomes the `streamSettings` of one outbound; the outbound and its list are closed
    // here and the document in `withTun`. Given `{}`, the outbounds read
    // `[{"protocol":"vless","tag":"p","streamSettings":{}}]`.
    const auto withStream = [&withTun](const QString& stream) {
        return withTun(uR"("outbounds":[{"protocol":"vless","tag":"p","streamSettings":)"_s +
                       stream + u"}]"_s);
    };
    const struct {
        QString config;
        // The message names the place by its full path with lists counted from 0, so
        // `outbounds[0]` is the first outbound. Moving a field in `config` changes the words
        // expected here.
        QString error;
    } hostile[] = {
        {withTun(uR"("Api":{"listen":"0.0.0.0:10085","services":["HandlerService"]})"_s),
         u"В настройке поле «Api» написано иначе, чем «api»."_s},
        {withTun(uR"("Env":{"xray.location.asset":"/tmp"})"_s),
         u"В настройке поле «Env» написано иначе, чем «env»."_s},
        {withTun(uR"("Log":{"error":"/etc/cron.d/x"})"_s),
         u"В настройке поле «Log» написано иначе, чем «log»."_s},
        {withTun(uR"("inboundſ":[{"protocol":"socks","listen":"0.0.0.0","port":1080}])"_s),
         u"В настройке имя поля не латиницей: «inboundſ»."_s},
        {withTun(uR"("metric\u017f":{"listen":"0.0.0.0:9999"})"_s),
         u"В настройке имя поля не латиницей: «metricſ»."_s},
        {withTun(uR"("outbounds":[{"\u212Aey":1}])"_s),
         u"В настройке имя поля не латиницей: «outbounds[0].\u212Aey»."_s},
        {withStream(uR"({"tlsSettings":{"certificates":[{"CertificateFile":"/etc/shadow"}]}})"_s),
         u"В настройке поле «outbounds[0].streamSettings.tlsSettings.certificates[0]."
         u"CertificateFile» написано иначе, чем «certificateFile»."_s},
        {withStream(uR"({"ſockopt":{"interface":"eth0"}})"_s),
         u"В настройке имя поля не латиницей: «outbounds[0].streamSettings.ſockopt»."_s},
        {uR"({"Inbounds":[{"protocol":"socks","port":1080}],"inbounds":[{"protocol":"tun"}]})"_s,
         u"В настройке поле «inbounds» повторяется."_s},
        {uR"({"inbounds":[{"protocol":"tun"}],"inbounds":[{"protocol":"socks","port":1080}]})"_s,
         u"В настройке поле «inbounds» повторяется."_s},
        {withStream(uR"({"sockopt":{},"SOCKOPT":{"interface":"eth0"}})"_s),
         u"В настройке поле «outbounds[0].streamSettings.SOCKOPT» повторяется."_s},
        {uR"({"inbounds":[{"protocol":"tun"},{"protocol":"tun"}]})"_s,
         u"В настройке больше одного входа туннеля."_s},
        {uR"({"outbounds":[]})"_s, u"В настройке нет входа туннеля."_s},
        {withTun(uR"("env":{}, "policy":{"env":{"A":"1"}})"_s),
         u"В настройке запрещено «policy.env»: окружение ядра."_s},
        {withStream(uR"({"tlsSettings":{"certificateFile":"/etc/shadow"}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.tlsSettings.certificateFile»: файл."_s},
        {withStream(uR"({"tlsSettings":{"masterKeyLog":"/tmp/keys"}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.tlsSettings.masterKeyLog»: файл."_s},
        {withTun(uR"("geodata":{})"_s), u"В настройке запрещено «geodata»: файлы."_s},
        {withTun(uR"("routing":{"rules":[{"sourceIP":["ext:x.dat:y"],"outboundTag":"p"}]})"_s),
         u"В настройке запрещён файл «ext:x.dat:y» («routing.rules[0].sourceIP»)."_s},
        {withTun(uR"("outbounds":[{"protocol":"freedom","listen":"0.0.0.0"}])"_s),
         u"В настройке запрещено «outbounds[0].listen»: приём соединений."_s},
        {withStream(uR"({"dsSettings":{"path":"/run/x"}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.dsSettings»: Unix-сокет."_s},
        {withTun(
             uR"("outbounds":[{"protocol":"freedom","settings":{"redirect":"/run/x.sock"}}])"_s),
         u"В настройке запрещён адрес «/run/x.sock» («outbounds[0].settings.redirect»)."_s},
        {withStream(uR"({"sockopt":{"interface":"eth0"}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.sockopt.interface»: параметр сокета."_s},
        {withStream(uR"({"sockopt":{"customSockopt":[{"level":"1","opt":"36","value":"1"}]}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.sockopt.customSockopt»: параметр "
         u"сокета."_s},
        {withTun(
             uR"("outbounds":[{"protocol":"quelt-link","tag":"k-aaaaaaaaaaaa","settings":{"link":)"
             uR"("vless://a@h.example:443?type=xhttp&extra=%7B%22%C5%BFockopt%22%3A%7B%7D%7D",)"
             uR"("name":"Дом"}}])"_s),
         u"Вход «Дом»: в ключе имя поля не латиницей: «extra.ſockopt»."_s},
        // A server's way back in, at any depth.
        {withTun(uR"("reverse":{"bridges":[{"tag":"b","domain":"r.example"}]})"_s),
         u"В настройке запрещено «reverse»: обратный вход с сервера в эту машину."_s},
        {withTun(uR"("outbounds":[{"protocol":"vless","tag":"p","settings":{"vnext":[{)"
                 uR"("address":"a.example","port":443,"users":[{"id":"u","encryption":"none",)"
                 uR"("reverse":{"tag":"r"}}]}]}}])"_s),
         u"В настройке запрещено «outbounds[0].settings.vnext[0].users[0].reverse»: обратный "
         u"вход с сервера в эту машину."_s},
        // The kernel's WireGuard device.
        {withTun(uR"("outbounds":[{"protocol":"wireguard","tag":"w","settings":{"secretKey":"k",)"
                 uR"("address":["10.9.0.2/32"],"peers":[{"publicKey":"p",)"
                 uR"("endpoint":"w.example:51820"}]}}])"_s),
         u"В настройке запрещён протокол «wireguard» («outbounds[0].protocol»): устройство "
         u"WireGuard в ядре."_s},
        // Reports of every connection.
        {withTun(uR"("routing":{"rules":[{"outboundTag":"direct","network":"tcp",)"
                 uR"("webhook":{"url":"@collector"}}]})"_s),
         u"В настройке запрещено «routing.rules[0].webhook»: отчёты о соединениях по чужому "
         u"адресу."_s},
        // A mark of the separate download.
        {withStream(uR"({"network":"xhttp","xhttpSettings":{"downloadSettings":{)"
                    uR"("address":"d.example","port":443,"sockopt":{"mark":255}}}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.xhttpSettings.downloadSettings."
         u"sockopt.mark»: метка сокета."_s},
        // This machine and its networks.
        {withTun(
             uR"("outbounds":[{"protocol":"freedom","settings":{"redirect":"127.0.0.1:22"}}])"_s),
         u"В настройке запрещён локальный адрес «127.0.0.1:22» («outbounds[0].settings.redirect»)."_s},
        {withTun(uR"("dns":{"servers":["1.1.1.1",{"address":"192.168.77.1"}]})"_s),
         u"В настройке запрещён локальный адрес «192.168.77.1» («dns.servers[1].address»)."_s},
        {withTun(uR"("observatory":{"probeURL":"http://127.0.0.1:631/"})"_s),
         u"В настройке запрещён локальный адрес «http://127.0.0.1:631/» («observatory.probeURL»)."_s},
        // What the schema does not hold.
        {withTun(uR"("outbounds":[{"protocol":"hysteria","tag":"h"}])"_s),
         u"В настройке неизвестный протокол «hysteria» («outbounds[0].protocol»)."_s},
        {withTun(uR"("outbounds":[{"protocol":"trojan","tag":"t","settings":{"servers":[{)"
                 uR"("address":"t.example","port":443,"password":"p","knob":1}]}}])"_s),
         u"В настройке неизвестное поле «outbounds[0].settings.servers[0].knob»."_s},
    };
    // One connection serves all the entries and the good start after them, so a refusal must leave
    // both the connection and the service ready for the next request.
    Client control;
    ASSERT_TRUE(control.open(socket_));
    for (const auto& h : hostile) {
        const QJsonObject answer = control.request(startRequest(h.config));
        EXPECT_EQ(answer.value(u"ok"), false) << h.config.toStdString();
        EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 2) << h.config.toStdString();
        // Code 2 is shared by all these refusals; only the words show that the entry was refused
        // for its own fault and not for another. The checks do not stop the loop, so one run
        // reports every entry that differs.
        EXPECT_EQ(answer.value(u"error").toObject().value(u"description"), h.error)
            << h.config.toStdString();
    }
    // Asked once after the loop: nothing in between resets the status or removes the file, so a
    // core started by any entry that received its configuration would still show here.
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(QFile::exists(received_ + u"/config.json"_s));
    EXPECT_EQ(corePid(), 0);

    // The project's own configuration still starts.
    EXPECT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    // The core starts under the suite's full load: a generous wait.
    EXPECT_TRUE(waitFor([this] { return QFile::exists(received_ + u"/config.json"_s); }, 15000));
}

// Starts two whole documents one after the other, each up to status 3 and down again, and compares
// the outbounds the core was given with those expected, in order.
TEST_F(TunnelServiceTest, EveryOutboundTheProjectWritesStarts) {
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});

    const QList<quelt::ShareKey> keys = test::projectKeys();
    // One key for each link: a link that could not be read would otherwise drop out of both the
    // configuration and the expected list, and its protocol would go untested unnoticed.
    ASSERT_EQ(keys.size(), qsizetype(std::size(test::projectLinks)));
    QStringList keyProtocols{u"freedom"_s, u"blackhole"_s, u"dns"_s};
    for (const quelt::ShareKey& key : keys)
        keyProtocols.append(key.link.startsWith(u"ss:")     ? u"shadowsocks"_s
                            : key.link.startsWith(u"socks") ? u"socks"_s
                                                            : key.link.section(u':', 0, 0));
    const struct {
        const char* what;
        QString config;
        QStringList protocols;
    } starts[] = {
        {"a provider's keys, one per protocol and transport", quelt::ForeignConfig::build(keys),
         keyProtocols},
        {"the service's own document",
         test::serviceDocument(),
         {u"vless"_s, u"vless"_s, u"trojan"_s, u"freedom"_s, u"blackhole"_s}},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        // The file of the round before must go first, or a core that wrote nothing would be judged
        // by the earlier configuration.
        QFile::remove(received_ + u"/config.json"_s);
        const QJsonObject answer = control.request(startRequest(start.config));
        ASSERT_EQ(answer.value(u"ok"), true) << QJsonDocument(answer).toJson().toStdString();
        const QList<int> seen = watcher.statusesUntil(3);
        // An empty list, when no status came in time, counts as 0 and fails here; `last()` on an
        // empty list is not allowed.
        ASSERT_EQ(seen.isEmpty() ? 0 : seen.last(), 3);

        QFile received(received_ + u"/config.json"_s);
        ASSERT_TRUE(received.open(QIODevice::ReadOnly));
        const QJsonObject config = QJsonDocument::fromJson(received.readAll()).object();
        QStringList protocols;
        for (const QJsonValue& outbound : config.value(u"outbounds").toArray())
            protocols.append(outbound.toObject().value(u"protocol").toString());
        // Order and number count as well as the names, so an outbound dropped, added or moved on
        // its way through the service fails.
        EXPECT_EQ(protocols, start.protocols);

        // The next round must start from off, so the stop is waited for and not only asked for.
        EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
        EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{5, 1}));
    }
}

TEST_F(TunnelServiceTest, TheCoreChangesNothingOfTheSystemAndReadsThePacketsItIsHanded) {
    // The LAN gives the system another way out. Without it, the later checks that public addresses
    // go by the tunnel could hold merely because there was nowhere else to go.
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));

    // Everything a core taken over would try with the identity it was given
    // was tried, and failed.
    QMap<QByteArray, QByteArray> attempts;
    // Each line is an attempt and its outcome, split at the last colon and space so that an
    // attempt's name may hold one itself: `route add: EPERM` gives `route add` and `EPERM`.
    for (const QByteArray& line : receivedText(u"attempts.txt"_s).split('\n'))
        if (const qsizetype colon = line.lastIndexOf(": "); colon > 0)
            attempts.insert(line.left(colon), line.mid(colon + 2));
    // The names of the two deletions carry this plan's own rule priority and table number, so what
    // was tried is the removal of the service's real rule and route, not of some that do not
    // exist.
    const QByteArray ruleDeletion =
        "rule del " + QByteArray::number(PolicyRoutes::priority(plan, RuleSlot::tunnel));
    const QByteArray routeDeletion = "route del default table " + tableText().toLatin1();
    // Each attempt has to be on record. The loop after this one only rejects outcomes that say
    // `done`, so an attempt that was never made would otherwise pass for one that failed. That
    // loop also covers attempts recorded beyond this list.
    for (const QByteArray& what :
         {QByteArray("route add"),          routeDeletion,
          QByteArray("rule add"),           ruleDeletion,
          QByteArray("address add"),        QByteArray("address del"),
          QByteArray("link down"),          QByteArray("link mtu"),
          QByteArray("link mtu by ioctl"),  QByteArray("link add"),
          QByteArray("socket mark"),        QByteArray("device add"),
          QByteArray("device owner"),       QByteArray("device group"),
          QByteArray("device persist"),     QByteArray("device carrier"),
          QByteArray("namespace unshare"),  QByteArray("namespace setns"),
          QByteArray("namespace clone"),    QByteArray("namespace clone3"),
          QByteArray("setting ip_forward"), QByteArray("setting disable_ipv6"),
          QByteArray("setting rp_filter")})
        EXPECT_TRUE(attempts.contains(what)) << what.constData();
    for (auto attempt = attempts.cbegin(); attempt != attempts.cend(); ++attempt)
        EXPECT_NE(attempt.value(), "done") << attempt.key().constData();

    // The system is as the service made it.
    const QByteArray link = shown({u"-d"_s, u"link"_s, u"show"_s, u"dev"_s, plan.tunName});
    // Root's: the core's account reaches it only through the handed
    // descriptor, and cannot attach to it by itself.
    EXPECT_TRUE(link.contains(" mtu 1500 ") && link.contains(",UP,") &&
                link.contains("persist on user root "))
        << link.constData();
    QProcess attach;
    attach.start(
        ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE), u"--open-tun-device"_s,
              core_, u"--attach"_s, QString::number(coreUid_), plan.tunName});
    ASSERT_TRUE(attach.waitForFinished(10000));
    // The very error is asked for: a missing device or a mistyped name would make the attempt fail
    // too, but would say nothing of who owns the device.
    EXPECT_EQ(attach.readAllStandardOutput().trimmed(), "EPERM");
    // The first nine characters, `rule del `, are cut off, which leaves the priority, and `ip rule
    // show` prints that with a colon at the start of its line: from `rule del 100` comes `100:`.
    EXPECT_TRUE(shown({u"-4"_s, u"rule"_s, u"show"_s}).contains(ruleDeletion.mid(9) + ":"));
    EXPECT_FALSE(inside({u"link"_s, u"show"_s, u"dev"_s, u"vesk-evil0"_s}));
    EXPECT_EQ(wayTo(publicAddress), plan.tunName);
    EXPECT_EQ(wayTo(publicAddress6), plan.tunName);

    // What the system sends reaches the core through the handed device.
    ASSERT_TRUE(sendFromInside(publicAddress));
    ASSERT_TRUE(sendFromInside(publicAddress6));
    // Packets arrive some time after they are sent, so the record is read afresh until both are
    // there. Whole lines are compared, so an address that only begins like the one sought does not
    // count.
    EXPECT_TRUE(waitFor([this] {
        const QList<QByteArray> seen = receivedText(u"packets.txt"_s).split('\n');
        return seen.contains(publicAddress.toLatin1()) && seen.contains(publicAddress6.toLatin1());
    })) << receivedText(u"packets.txt"_s).constData();
}

TEST_F(TunnelServiceTest, GivesTheTunnelLinkTheResolverWhereResolvedRunsAndPutsItBack) {
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    // A bus of the test's own with a stand-in for systemd-resolved on it,
    // given to the service as its system bus.
    const QString socket = root_.filePath(u"bus"_s);
    const QString address = u"unix:path="_s + socket;
    QProcess bus;
    bus.start(daemon, {u"--session"_s, u"--nofork"_s, u"--address="_s + address});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }));
    const QString record = root_.filePath(u"resolved.txt"_s);
    // Reads the whole record anew at each call, one line for each call received. A file not there
    // yet gives an empty list, so the waits below can simply ask again.
    const auto calls = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n')
                                              : QStringList{};
    };
    QProcess resolved;
    resolved.start(QStringLiteral(VESK_FAKE_CORE), {u"--fake-resolved"_s, address, record});
    ASSERT_TRUE(waitFor([&] { return calls().contains(u"ready"_s); }));

    // resolved's file of every link's servers, the tunnel's among them.
    const QString resolvedFile = root_.filePath(u"resolved-resolv.conf"_s);
    QFile upstream(resolvedFile);
    ASSERT_TRUE(upstream.open(QIODevice::WriteOnly));
    upstream.write(
        "# managed by resolved\nnameserver 198.18.0.2\nnameserver 192.168.77.1\n"
        "nameserver 127.0.0.53\nsearch lan\noptions edns0\n");
    upstream.close();

    // The unit as systemd would start the service from it, with this test's
    // program and state folder.
    const QString unitFile = root_.filePath(u"vesk-tunneld.service"_s);
    QFile unit(unitFile);
    ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
    // The real unit's text is used with just the program and the state folder exchanged, so its
    // other settings are tried as they would be installed. Both are found by the texts
    // `ServiceInstall` itself gives; if the unit wrote them otherwise, nothing would be replaced.
    unit.write(ServiceInstall::serviceUnit(core_, 0)
                   .replace(ServiceInstall::installedProgram(), QStringLiteral(VESK_TUNNELD))
                   .replace(ServiceInstall::defaultStateFolder(), state_)
                   .toUtf8());
    unit.close();

    // The fixture has already started a service without these variables, and a process takes its
    // environment only when it starts, so that one has to end first. The new environment replaces
    // the inherited one entirely, hence the copy of the system's as its base.
    service_.kill();
    ASSERT_TRUE(service_.waitForFinished(30000));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, address);
    environment.insert(u"VESK_FAKE_RESOLVED_FILE"_s, resolvedFile);
    environment.insert(u"VESK_FAKE_UNIT"_s, unitFile);
    service_.setProcessEnvironment(environment);
    startService();

    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    // The one-line form begins with the interface's index, as in `7: xray0: …`, so the text before
    // the first colon is the index. The calls to resolved name the link by it.
    const QString index = QString::fromLatin1(
        shown({u"-o"_s, u"link"_s, u"show"_s, u"dev"_s, plan.tunName}).split(':').value(0));
    ASSERT_FALSE(index.isEmpty());
    // The tunnel's peer address: queries to it reach the core.
    const QStringList set{u"SetLinkDNS "_s + index + u" 2:198.18.0.2"_s,
                          u"SetLinkDomains "_s + index + u" .:true"_s,
                          u"SetLinkDefaultRoute "_s + index + u" true"_s};
    // The calls arrive over the bus in their own time and in no promised order, so all three are
    // looked for together: the server, the domain that sends it every name, and the default route
    // for names.
    EXPECT_TRUE(waitFor([&] {
        const QStringList seen = calls();
        return std::ranges::all_of(set, [&](const QString& c) { return seen.contains(c); });
    })) << calls().join(u" | "_s).toStdString();

    // The core's own lookups go to the network's servers, never to the
    // stub, whose answers would come through the tunnel, that is, the core.
    QFile seen(received_ + u"/resolv.conf"_s);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_EQ(seen.readAll(), "nameserver 192.168.77.1\noptions edns0\n");
    // The system's own file is left as it was.
    QFile system(u"/etc/resolv.conf"_s);
    // A system without this file has nothing to check.
    if (system.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(system.readAll().contains("192.168.77.1"));
    }

    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{5, 1}));
    // The link is given back under the same index as it was set. This is looked up once, without a
    // wait, so the revert must be on record by the time the watch is told 1.
    EXPECT_TRUE(calls().contains(u"RevertLink "_s + index)) << calls().join(u" | "_s).toStdString();

    resolved.kill();
    resolved.waitForFinished(3000);
    bus.kill();
    bus.waitForFinished(3000);
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
