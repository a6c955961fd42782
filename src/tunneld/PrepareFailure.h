// Why the service will not run a core configuration, with the user's text.
#pragma once

#include <QString>

namespace vesk::tunnel {

class PrepareFailure {
public:
    enum class Kind {
        foreignInbound,  // an inbound other than the tunnel's
        unreadable,      // not a JSON object, or could not be written back
        entrance,        // a placeholder could not be resolved
        refused,         // something the service does not understand or does not allow,
                         // named with its place in the document
    };
    PrepareFailure(Kind kind, QString description)
        : kind_(kind), description_(std::move(description)) {}

    Kind kind() const { return kind_; }
    // The user's text, in Russian.
    const QString& errorDescription() const { return description_; }

    bool operator==(const PrepareFailure&) const = default;

private:
    Kind kind_;
    QString description_;
};

}  // namespace vesk::tunnel
