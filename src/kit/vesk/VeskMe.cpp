/*
 * Turns the account answer into a plain record and finds the profile in use. parse() insists only
 * on an object under "me"; each element of "profiles" goes through readProfile(), and the other
 * fields fall back one by one. currentProfile() then looks up the id kept in `profile` among the
 * profiles that were readable, so it can give nothing.
 */
#include "vesk/VeskMe.h"

namespace quelt {

namespace {

bool isFilledObject(const VeskJSON& value) {
    const auto members = value.obj();
    return members && !members->isEmpty();
}

std::optional<VeskMe::Profile> readProfile(const VeskJSON& entry) {
    if (!isFilledObject(entry)) return std::nullopt;
    // str() also takes numbers and bools, so an id sent as 7 is kept as "7".
    std::optional<QString> id = entry["id"].str();
    if (!id) return std::nullopt;  // an empty id still counts
    return VeskMe::Profile{
        .id = std::move(*id),
        .name = entry["name"].str().value_or(QString()),
        .color = entry["color"].str().value_or(QString()),
        .main = entry["main"].flag(),
        .kid = entry["kid"].int_().value_or(0),
        .locked = entry["locked"].flag(),
    };
}

}  // namespace

std::optional<VeskMe> VeskMe::parse(const VeskJSON& answer) {
    if (!isFilledObject(answer)) return std::nullopt;
    const VeskJSON::Optional me = answer["me"];
    if (!me || me->kind() != VeskJSON::Kind::object) return std::nullopt;

    VeskMe record;
    // me["profiles"] may be missing or no array: arr() then gives an empty list and the loop does
    // nothing.
    for (const VeskJSON& entry : me["profiles"].arr())
        if (auto profile = readProfile(entry)) record.profiles.append(std::move(*profile));
    record.name = me["name"].str().value_or(QString());
    record.state = me["state"].str().value_or(QString());
    record.daysLeft = me["daysLeft"].int_();
    record.profile = me["profile"].str().value_or(QString());
    record.askProfile = me["askProfile"].flag();
    return record;
}

std::optional<VeskMe::Profile> VeskMe::currentProfile() const {
    for (const Profile& candidate : profiles)
        if (candidate.id == profile) return candidate;
    return std::nullopt;
}

}  // namespace quelt
