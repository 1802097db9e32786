// The one block of bytes the shared index keeps per file: every entry comes
// back whole, and bytes that are not a whole entry never decode.
#include <gtest/gtest.h>

#include "cache/pg_encoding.h"

namespace lumerith {
namespace {

std::vector<StoredFile> sample_files() {
    using namespace std::string_literals;
    StoredFile empty;
    StoredFile units;
    units.units = {{"1", "見積書 第3版\n合計 ¥12,000", {"注釈: 要確認", ""}},
                   {"2", "nul\0inside"s, {}},
                   {"", "", {"\0"s}}};
    StoredFile whole_failure;
    whole_failure.failure = FileFailure{"", FailureKind::encrypted, "the file needs a password", "PDF search", false};
    StoredFile partial = units;
    partial.failure = FileFailure{"", FailureKind::damaged, "the file is damaged: page 3 cannot be read", "PDF search", false};
    partial.failure_swallowed = true;
    StoredFile quiet;
    quiet.failure = FileFailure{"kept/as/given.txt", FailureKind::unreadable, "permission denied", "search", true};
    return {empty, units, whole_failure, partial, quiet};
}

TEST(PgEncoding, EveryKindOfEntryRoundTrips) {
    for (const StoredFile& file : sample_files()) {
        const std::optional<StoredFile> back = decode_stored_file(encode_stored_file(file));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, file);
    }
}

TEST(PgEncoding, CutShortOrWithTrailingBytesNeverDecodes) {
    for (const StoredFile& file : sample_files()) {
        const std::string bytes = encode_stored_file(file);
        for (std::size_t n = 0; n < bytes.size(); ++n)
            EXPECT_FALSE(decode_stored_file(std::string_view(bytes).substr(0, n))) << "cut at " << n;
        EXPECT_FALSE(decode_stored_file(bytes + '\0'));
    }
    // Another layout's tag, a count far beyond the bytes, an unknown kind.
    std::string bytes = encode_stored_file(sample_files()[1]);
    bytes[3] = '9';
    EXPECT_FALSE(decode_stored_file(bytes));
    std::string huge = encode_stored_file({});
    huge.replace(huge.size() - 4, 4, "\xff\xff\xff\x7f");
    EXPECT_FALSE(decode_stored_file(huge));
    std::string kind = encode_stored_file(sample_files()[2]);
    kind[8] = 99;
    EXPECT_FALSE(decode_stored_file(kind));
}

}  // namespace
}  // namespace lumerith
