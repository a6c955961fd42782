// Splits a formatted time of day into its clock and its day period (8:00 PM
// into 8:00 and PM), so a row can set the period smaller under the clock.
#pragma once

#include <QString>

#include <optional>

namespace quelt::design::TimelineClock {

struct Parts {
    QString clock;
    std::optional<QString> period;
    bool operator==(const Parts&) const = default;
};

// The period is the text's last word when it is made of letters and full
// stops only (PM, p.m., a period word of any script), after the last space,
// narrow no-break space or no-break space; everything before that separator
// is the clock. Otherwise the whole text is the clock and there is no period.
Parts parts(const QString& text);

}  // namespace quelt::design::TimelineClock
