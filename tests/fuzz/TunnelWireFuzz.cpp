// The tunnel service's wire on any bytes, line by line: as the root service
// reads a request from any allowed user, and as the application reads the
// service's answers and events. Nothing crashes; a line is read or refused
// with the name of what refused it; whatever is read is written as one line
// and reads back alike.
#include "tunnel/TunnelWire.h"

#include "FuzzSupport.h"

#include <cstdint>

namespace {

namespace Wire = quelt::TunnelWire;
using quelt::fuzz::check;

// An object written as the wire writes it: one line, whatever its strings
// hold, that reads back as an object.
QJsonObject again(const QJsonObject& object) {
    const QByteArray written = Wire::line(object);
    check(written.endsWith('\n') && written.count('\n') == 1);
    const std::optional<QJsonObject> back = Wire::objectOf(written);
    check(back.has_value());
    return back.value_or(QJsonObject());
}

template <typename T>
void refusedByName(const std::expected<T, Wire::Refused>& read) {
    if (!read) check(!read.error().isEmpty());
}

void asRequest(const QJsonObject& request) {
    if (const auto op = Wire::operationOf(request))
        check(Wire::operationOf(again(Wire::request(*op))) == op);

    const auto settings = Wire::settingsOf(request);
    refusedByName(settings);
    if (settings) {
        const QJsonObject back = again(Wire::saveRequest(*settings));
        check(Wire::operationOf(back) == Wire::Operation::save);
        check(Wire::settingsOf(back) == settings);
    }
    const auto options = Wire::optionsOf(request);
    refusedByName(options);
    if (options) {
        const QJsonObject back = again(Wire::startRequest(*options));
        check(Wire::operationOf(back) == Wire::Operation::start);
        check(Wire::optionsOf(back) == options);
    }
    if (const auto data = Wire::dataOf(request)) {
        // The application sends the bytes a message's text is written in.
        const QString sent = QString::fromUtf8(data->toUtf8());
        check(Wire::dataOf(again(Wire::messageRequest(data->toUtf8()))) == sent);
    }
}

void asAnswer(const QJsonObject& answer) {
    const bool accepted = Wire::isAccepted(answer);
    if (const auto refusal = Wire::refusalOf(answer)) {
        check(!accepted);
        QJsonObject written = quelt::JsonRecord::encode(Wire::RefusalAnswer{*refusal});
        written.insert(u"ok", false);
        const QJsonObject back = again(written);
        check(!Wire::isAccepted(back) && Wire::refusalOf(back) == refusal);
    }
    if (const auto status = Wire::statusOf(answer)) {
        // The date goes only with a connected status.
        Wire::StatusReport dated = *status;
        if (dated.status != Wire::Status::connected) dated.connectedMs.reset();
        const QJsonObject back = again(Wire::statusAnswer(*status));
        check(Wire::isAccepted(back) && Wire::statusOf(back) == dated);
        check(Wire::statusOf(again(Wire::statusEvent(*status))) == dated);
    }
    const auto version = Wire::versionOf(answer);
    refusedByName(version);
    if (version) check(Wire::versionOf(again(Wire::answer(*version))) == version);
    if (const auto data = Wire::answerDataOf(answer)) {
        check(accepted);
        check(Wire::answerDataOf(again(Wire::dataAnswer(*data))) == data);
    }
    const auto configurations = Wire::configurationsOf(answer);
    refusedByName(configurations);
    if (configurations)
        check(Wire::configurationsOf(again(Wire::loadAnswer(*configurations))) == configurations);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Each end reads the socket a line at a time.
    for (const QByteArray& line : bytes.split('\n')) {
        const std::optional<QJsonObject> object = Wire::objectOf(line);
        if (!object) continue;
        asRequest(*object);
        asAnswer(*object);
    }
    return 0;
}
