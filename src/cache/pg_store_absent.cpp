// A build without the PostgreSQL client library (the Windows prefix has none
// yet): a shared index that is named gives a store that is off, with its one
// line, and the search reads every file.
#include "cache/pg_store.h"

namespace lumerith {

namespace {

class AbsentPgStore final : public UnitStore {
public:
    std::optional<StoredFile> find(const FileStamp&, const ReaderId&) noexcept override { return std::nullopt; }
    void put(const FileStamp&, const ReaderId&, const StoredFile&) noexcept override {}
    void drop_missing(const std::string&, std::span<const std::string>) noexcept override {}
    void flush() noexcept override {}
    bool clear() noexcept override { return true; }
    StoreStats stats() noexcept override { return {}; }
    bool off() const noexcept override { return true; }
    std::string off_reason() const override {
        return "shared index off, searching without it: this build has no PostgreSQL client";
    }
};

}  // namespace

std::unique_ptr<UnitStore> open_pg_store(const std::string&) { return std::make_unique<AbsentPgStore>(); }

}  // namespace lumerith
