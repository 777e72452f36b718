#include "assembly/TPartIds.h"

TPartIds::TPartIds(std::initializer_list<std::string_view> ids) {
    for (std::string_view id : ids) {
        push_back(id);
    }
}

TPartIds::TPartIds(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        push_back(id);
    }
}

std::string_view TPartIds::operator[](size_t part) const {
    const uint32_t begin = part == 0 ? 0 : ends_[part - 1];
    return std::string_view(text_).substr(begin, ends_[part] - begin);
}

void TPartIds::reserve(size_t parts, size_t bytes) {
    ends_.reserve(parts);
    text_.reserve(bytes);
}

void TPartIds::push_back(std::string_view id) {
    text_.append(id);
    ends_.push_back(static_cast<uint32_t>(text_.size()));
}

size_t TPartIds::HeapBytes() const {
    const size_t text = text_.capacity() > std::string().capacity() ? text_.capacity() + 1 : 0;
    return text + ends_.capacity() * sizeof(uint32_t);
}

std::vector<std::string> TPartIds::ToVector() const {
    std::vector<std::string> ids;
    ids.reserve(size());
    for (size_t i = 0; i < size(); ++i) {
        ids.emplace_back((*this)[i]);
    }
    return ids;
}
