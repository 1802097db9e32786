#include "platform/replace_file.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace lumerith {

ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target)) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        std::string candidate = target_ + ".tmp-" + std::to_string(replace_detail::process_id()) + "-" +
                                std::to_string(counter++);
        if (replace_detail::create_new_file(candidate)) {
            path_ = std::move(candidate);
            return;
        }
        if (attempt >= 100) {
            throw std::system_error(std::make_error_code(std::errc::file_exists),
                                    "cannot create a temporary file beside " + target_);
        }
    }
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) replace_detail::remove_file(path_);
}

void ReplacementFile::commit() {
    replace_detail::sync_file(path_);
    replace_detail::rename_over(path_, target_);
    committed_ = true;
}

}  // namespace lumerith
