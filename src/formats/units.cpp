/*
 * Default sink behaviour: failures are dropped, and a long line's pieces are joined without their
 * overlaps.
 */
#include "formats/units.h"

#include <algorithm>

namespace lumerith {

void UnitSink::on_failure(const FileFailure&) noexcept {}

void UnitSink::on_piece(const TextPiece& piece) {
    if (piece.offset == 0) long_line_.clear();
    // With seen 3, "abcdef" adds "def".
    long_line_.append(piece.text.substr(std::min(piece.seen, piece.text.size())));
    if (!piece.last) return;
    on_unit({piece.label, long_line_});
    std::string().swap(long_line_);
}

}  // namespace lumerith
