// An entrance row's latency: a measured round trip in whole milliseconds,
// nothing measured yet, a measurement under way, or no answer. The design
// module's own type; the connection side converts its value into this one.
// In QML it is the value type `entrancePing`, made by the `EntrancePings`
// singleton: `ping: EntrancePings.ms(42)`.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <variant>

namespace quelt::design {

class EntrancePing {
    Q_GADGET
    QML_VALUE_TYPE(entrancePing)
    Q_PROPERTY(bool isMs READ isMs)
    Q_PROPERTY(bool isUnknown READ isUnknown)
    Q_PROPERTY(bool isMeasuring READ isMeasuring)
    Q_PROPERTY(bool isSilent READ isSilent)
    Q_PROPERTY(qint64 milliseconds READ milliseconds)

public:
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    struct Measuring {
        bool operator==(const Measuring&) const = default;
    };
    struct Silent {
        bool operator==(const Silent&) const = default;
    };

    EntrancePing() = default;
    static EntrancePing ms(qint64 milliseconds) { return EntrancePing(milliseconds); }
    static EntrancePing unknown() { return EntrancePing(Unknown{}); }
    static EntrancePing measuring() { return EntrancePing(Measuring{}); }
    static EntrancePing silent() { return EntrancePing(Silent{}); }

    bool isMs() const { return std::holds_alternative<qint64>(value_); }
    bool isUnknown() const { return std::holds_alternative<Unknown>(value_); }
    bool isMeasuring() const { return std::holds_alternative<Measuring>(value_); }
    bool isSilent() const { return std::holds_alternative<Silent>(value_); }
    // The measured milliseconds; 0 for the other cases.
    qint64 milliseconds() const { return isMs() ? std::get<qint64>(value_) : 0; }

    bool operator==(const EntrancePing&) const = default;

private:
    using Value = std::variant<Unknown, qint64, Measuring, Silent>;
    explicit EntrancePing(Value value) : value_(value) {}
    Value value_;
};

// Makes pings in QML.
class EntrancePings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelt::design::EntrancePing unknown READ unknown CONSTANT)
    Q_PROPERTY(quelt::design::EntrancePing measuring READ measuring CONSTANT)
    Q_PROPERTY(quelt::design::EntrancePing silent READ silent CONSTANT)

public:
    Q_INVOKABLE quelt::design::EntrancePing ms(qint64 milliseconds) const {
        return EntrancePing::ms(milliseconds);
    }
    EntrancePing unknown() const { return EntrancePing::unknown(); }
    EntrancePing measuring() const { return EntrancePing::measuring(); }
    EntrancePing silent() const { return EntrancePing::silent(); }
};

}  // namespace quelt::design
