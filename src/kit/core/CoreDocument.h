// The proxy core's configuration read once: the JSON object, typed views of
// the parts that the kit's editors and the tunnel service work on, and the
// writer that turns it back into text. Edits run one after another on one
// document; the text is read once before them and written once after.
//
// - Reading: standard JSON whose top level is an object (JsonText::object).
// - The views are lenient: a missing key and a value of another type are
//   alike and neither is an error. An array "of objects" or "of text" counts
//   only when every element has that type.
// - Writing: a document that no edit touched writes the very text it was
//   read from (its spacing, key order and escapes kept); an edited one is
//   written compact, "/" escaped as "\/", members in no promised order.
//
// A value, like the JSON object it holds: copies share their data until one
// of them is edited. The configuration holds credentials: nothing here logs
// it.
#pragma once

#include "core/XrayFailure.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace quelt {

class CoreDocument {
public:
    // Nothing when the text is not a standard JSON object.
    static std::optional<CoreDocument> parse(const QString& text);
    // How many texts parse() has read in this process, for tests that count
    // the reads of a road.
    static quint64 parses();

    const QJsonObject& root() const { return root_; }
    // The root for an edit in place: from here on the document counts as
    // edited and writes itself anew.
    QJsonObject& edit();
    bool isEdited() const { return edited_; }

    // --- Views --------------------------------------------------------------

    std::optional<QJsonArray> inbounds() const;      // "inbounds", objects
    std::optional<QJsonArray> outbounds() const;     // "outbounds", objects
    std::optional<QJsonObject> routing() const;      // "routing"
    std::optional<QJsonArray> rules() const;         // "routing"."rules", objects
    std::optional<QJsonArray> balancers() const;     // "routing"."balancers", objects
    std::optional<QJsonObject> observatory() const;  // "observatory"

    // --- Edits of whole parts ---------------------------------------------

    void setOutbounds(const QJsonArray& outbounds);
    // Into "routing", which is made when it is missing or not an object.
    void setRules(const QJsonArray& rules);

    // --- Writing ------------------------------------------------------------

    // The text read when nothing was edited, else the compact form;
    // XrayFailure::unwritable() when the writer gives nothing.
    std::expected<QString, XrayFailure> write() const;

    // --- Lenient navigation, for any part of the document --------------------

    static std::optional<QJsonObject> objectOf(const QJsonValue& value);
    static std::optional<QString> textOf(const QJsonValue& value);
    // An array whose every element is an object.
    static std::optional<QJsonArray> objectsOf(const QJsonValue& value);
    // An array whose every element is text.
    static std::optional<QStringList> textsOf(const QJsonValue& value);

private:
    CoreDocument(QString text, QJsonObject root)
        : source_(std::move(text)), root_(std::move(root)) {}

    QString source_;
    QJsonObject root_;
    bool edited_ = false;
};

}  // namespace quelt
