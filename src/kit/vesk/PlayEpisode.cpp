/*
 * Builds the text key that identifies an episode across answers.
 */
#include "vesk/PlayEpisode.h"

#include "base/Numbers.h"
#include "vesk/VeskNumText.h"

namespace quelt {

QString PlayEpisode::key() const {
    return Numbers::integer(season) + u':' + veskNumText(num);
}

}  // namespace quelt
