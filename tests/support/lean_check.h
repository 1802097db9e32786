// The lean scanner held to the general one over one part.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "formats/detail/reader_checks.h"

namespace lumerith::testing {

// Both scanners over `part`, whole and in chunks of 7 bytes: the lean one
// gives what the general one gives, up to where it leaves the rest to it.
template <class Read>
void expect_lean_as_general(Read read, const std::string& part, bool lean_reads_all) {
    for (const std::size_t chunk : {part.size(), std::size_t{7}}) {
        const SheetCellsRead lean = read(part, chunk, true);
        const SheetCellsRead general = read(part, chunk, false);
        EXPECT_EQ(lean.left_to_general, !lean_reads_all) << part;
        ASSERT_LE(lean.cells.size(), general.cells.size()) << part;
        EXPECT_TRUE(std::equal(lean.cells.begin(), lean.cells.end(), general.cells.begin())) << part;
        if (lean_reads_all) {
            EXPECT_EQ(lean.cells, general.cells) << part;
            EXPECT_EQ(lean.error, general.error) << part;
        }
    }
}

}  // namespace lumerith::testing
