/*
 * Turns one stream of document events into either a YAML node tree or text. The tree builder fills
 * collections on a stack and attaches each to its parent on closing. The text writer appends
 * straight to a string and keeps a stack of frames with the column and entry count of each open
 * block collection. It throws Unsupported for a shape it cannot lay out, and the two functions at
 * the end catch that and fall back to yaml-cpp. A writer may therefore be run twice and must send
 * the same events each time.
 */
#include "files/document_sink.hpp"

#include <stdexcept>
#include <string_view>

#include "files/yaml_io.hpp"

namespace Tolvarine::detail {

namespace {

// Names, numbers and ".nan"/".inf"/"-.inf": letters, digits, '.', '_', '+' and '-', not a lone sign (a '-' before
// a blank or the end starts a block entry), and none of YAML's null words. yaml-cpp writes these plain anywhere.
bool is_plain_everywhere(std::string_view value) {
    // The null word "~" needs no entry here, as the character test below rejects it.
    if (value.empty() || value == "null" || value == "Null" || value == "NULL") return false;
    for (const char c : value) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '+' || c == '-';
        if (!allowed) return false;
    }
    return !((value[0] == '-' || value[0] == '+') && value.size() == 1);
}

// yaml-cpp's parser gives plain scalars the tag "?" and quoted ones "!", and its emitter writes
// neither. Any other tag would have to appear in the text, which TextSink cannot do.
bool has_plain_tag(const YAML::Node& node) {
    const std::string& tag = node.Tag();
    return tag.empty() || tag == "?" || tag == "!";
}

// The place decides the quoting: "a, b" can stay plain in a block, but in a flow sequence the
// comma would split it.
enum class Context { BlockMapValue, BlockSequenceItem, FlowSequenceItem };

// The scalar as yaml-cpp writes it in that context (plain, or quoted with escapes).
std::string emitted_by_yaml_cpp(const std::string& value, Context context) {
    YAML::Emitter emitter;
    std::size_t prefix = 0;
    std::size_t suffix = 0;
    switch (context) {
        case Context::BlockMapValue:
            emitter << YAML::BeginMap << YAML::Key << "k" << YAML::Value << value << YAML::EndMap;
            prefix = 3;  // "k: "
            break;
        case Context::BlockSequenceItem:
            emitter << YAML::BeginSeq << value << YAML::EndSeq;
            prefix = 2;  // "- "
            break;
        case Context::FlowSequenceItem:
            emitter << YAML::Flow << YAML::BeginSeq << value << YAML::EndSeq;
            prefix = 1;  // "[" ... "]"
            suffix = 1;
            break;
    }
    // The value is cut out of a tiny document: "k: a b" loses 3 characters in front, "[a b]" one
    // at each end.
    const std::string_view text(emitter.c_str(), emitter.size());
    // Guards the unsigned subtraction below, which would wrap around if the emitter gave less text
    // than the frame.
    if (text.size() < prefix + suffix) throw TextSink::Unsupported{};
    return std::string(text.substr(prefix, text.size() - prefix - suffix));
}

}  // namespace

// With nothing open the value becomes the document itself, replacing an earlier root.
void NodeSink::place(const YAML::Node& value) {
    if (open_.empty()) {
        root_ = value;
    } else if (open_.back().IsMap()) {
        open_.back()[key_] = value;
    } else {
        open_.back().push_back(value);
    }
}

// A collection is filled while open and placed into its parent when closed, under the key in force when it opened.
void NodeSink::open(YAML::NodeType::value type) {
    open_.emplace_back(type);
    open_keys_.push_back(key_);
}

void NodeSink::close() {
    // The collection must leave the stack before it is placed, or it would be put into itself. Its
    // own entries have overwritten key_, so the saved key is restored first.
    const YAML::Node finished = open_.back();
    open_.pop_back();
    key_ = open_keys_.back();
    open_keys_.pop_back();
    place(finished);
}

void NodeSink::begin_map() {
    open(YAML::NodeType::Map);
}
void NodeSink::end_map() {
    close();
}
void NodeSink::begin_sequence() {
    open(YAML::NodeType::Sequence);
}
void NodeSink::end_sequence() {
    close();
}
void NodeSink::key(const std::string& name) {
    key_ = name;
}
void NodeSink::node(const YAML::Node& value) {
    place(value);
}
void NodeSink::text(const std::string& value) {
    place(YAML::Node(value));
}
void NodeSink::integer(std::int64_t value) {
    place(YAML::Node(value));
}
void NodeSink::unsigned_integer(std::uint64_t value) {
    place(YAML::Node(value));
}
void NodeSink::real(double value) {
    place(yaml_real(value));
}
void NodeSink::real_sequence(const std::vector<double>& values) {
    place(yaml_real_sequence(values));
}
void NodeSink::int_sequence(const std::vector<int>& values) {
    place(yaml_int_sequence(values));
}
void NodeSink::text_sequence(const std::vector<std::string>& values) {
    place(yaml_string_sequence(values));
}
void NodeSink::real_matrix(const std::vector<std::vector<double>>& rows) {
    place(yaml_real_matrix(rows));
}

// The first line gets no line feed in front, so the text does not begin with a blank line.
void TextSink::start_line(int column) {
    if (!text_.empty()) text_ += '\n';
    text_.append(static_cast<std::size_t>(column), ' ');
}

// A scalar or flow value goes after its key's ": ", or on a new "- " line of the open sequence.
void TextSink::open_scalar() {
    if (open_.empty()) throw Unsupported{};
    Frame& parent = open_.back();
    // A map's entry was already counted by key(), so only the sequence branch raises the count.
    if (parent.is_map) {
        text_ += ' ';
    } else {
        start_line(parent.column);
        text_ += "- ";
        ++parent.count;
    }
}

// Block collections under a key are indented by two; a map in a sequence starts on the "- " line.
void TextSink::open_collection(bool is_map) {
    if (open_.empty()) {
        if (!is_map) throw Unsupported{};
        open_.push_back({true, 0, false, 0});
        return;
    }
    Frame& parent = open_.back();
    // For a sequence at column 2 the dash stands at column 2 and the keys of a map inside it at
    // column 4, right after "- ".
    const int column = parent.column + 2;
    // Nothing is written yet: the key's ':' ends its line, and the first entry starts the next
    // one.
    if (parent.is_map) {
        open_.push_back({is_map, column, false, 0});
        return;
    }
    if (!is_map) throw Unsupported{};
    start_line(parent.column);
    text_ += "- ";
    ++parent.count;
    open_.push_back({true, column, true, 0});
}

// Rejects a close that does not match the innermost open collection, and a collection that
// received no entries.
void TextSink::close_collection(bool is_map) {
    if (open_.empty() || open_.back().is_map != is_map || open_.back().count == 0) throw Unsupported{};
    open_.pop_back();
}

void TextSink::begin_map() {
    open_collection(true);
}
void TextSink::end_map() {
    close_collection(true);
}
void TextSink::begin_sequence() {
    open_collection(false);
}
void TextSink::end_sequence() {
    close_collection(false);
}

void TextSink::key(const std::string& name) {
    if (open_.empty() || !open_.back().is_map || !is_plain_everywhere(name)) throw Unsupported{};
    Frame& map = open_.back();
    // The first key of a map in a sequence continues the "- " line; later keys start lines of
    // their own.
    if (!(map.first_on_dash_line && map.count == 0)) start_line(map.column);
    text_ += name;
    text_ += ':';
    ++map.count;
}

void TextSink::scalar(const std::string& value, bool in_flow) {
    if (is_plain_everywhere(value)) {
        text_ += value;
        return;
    }
    // Outside a flow sequence open_ cannot be empty here, because open_scalar() has already thrown
    // in that case.
    const Context context = in_flow               ? Context::FlowSequenceItem
                            : open_.back().is_map ? Context::BlockMapValue
                                                  : Context::BlockSequenceItem;
    text_ += emitted_by_yaml_cpp(value, context);
}

void TextSink::text(const std::string& value) {
    open_scalar();
    scalar(value, false);
}
void TextSink::integer(std::int64_t value) {
    open_scalar();
    text_ += std::to_string(value);
}
void TextSink::unsigned_integer(std::uint64_t value) {
    open_scalar();
    text_ += std::to_string(value);
}
void TextSink::real(double value) {
    open_scalar();
    text_ += real_text(value);
}

// A single flow_first_ flag is enough because flow sequences hold scalars and never nest.
void TextSink::begin_flow() {
    open_scalar();
    text_ += '[';
    flow_first_ = true;
}

void TextSink::end_flow() {
    text_ += ']';
}

void TextSink::next_flow_item() {
    if (!flow_first_) text_ += ", ";
    flow_first_ = false;
}

void TextSink::real_sequence(const std::vector<double>& values) {
    begin_flow();
    for (const double value : values) {
        next_flow_item();
        text_ += real_text(value);
    }
    end_flow();
}

void TextSink::int_sequence(const std::vector<int>& values) {
    begin_flow();
    for (const int value : values) {
        next_flow_item();
        text_ += std::to_string(value);
    }
    end_flow();
}

void TextSink::text_sequence(const std::vector<std::string>& values) {
    begin_flow();
    for (const std::string& value : values) {
        next_flow_item();
        scalar(value, true);
    }
    end_flow();
}

void TextSink::real_matrix(const std::vector<std::vector<double>>& rows) {
    // A block sequence without rows would throw on closing, so an empty matrix is written as [].
    if (rows.empty()) {
        begin_flow();
        end_flow();
        return;
    }
    begin_sequence();
    for (const std::vector<double>& row : rows) real_sequence(row);
    end_sequence();
}

// Walks an existing node and replays it as events, choosing block or flow layout by the node's own
// style. Flow maps, null nodes and nested flow collections end in Unsupported.
void TextSink::node(const YAML::Node& node) {
    if (!has_plain_tag(node)) throw Unsupported{};
    const bool flow = node.Style() == YAML::EmitterStyle::Flow;
    if (node.IsMap() && !flow) {
        begin_map();
        for (const auto& entry : node) {
            if (!entry.first.IsScalar() || !has_plain_tag(entry.first)) throw Unsupported{};
            key(entry.first.Scalar());
            this->node(entry.second);
        }
        end_map();
    } else if (node.IsSequence() && flow) {
        begin_flow();
        for (const YAML::Node& item : node) {
            if (!item.IsScalar() || !has_plain_tag(item)) throw Unsupported{};
            next_flow_item();
            scalar(item.Scalar(), true);
        }
        end_flow();
    } else if (node.IsSequence()) {
        begin_sequence();
        for (const YAML::Node& item : node) this->node(item);
        end_sequence();
    } else if (node.IsScalar()) {
        text(node.Scalar());
    } else {
        throw Unsupported{};
    }
}

// The text is assigned only after the writer has finished, so a failed first attempt leaves
// nothing behind. The second attempt starts over with a fresh sink, and exceptions other than
// Unsupported pass through.
std::string document_file_text(const std::function<void(DocumentSink&)>& write) {
    std::string text;
    try {
        TextSink sink;
        write(sink);
        text = sink.take();
    } catch (const TextSink::Unsupported&) {
        NodeSink sink;
        write(sink);
        text = emit_yaml_document(sink.result());
    }
    text += '\n';
    return text;
}

// Tries the fast layout first and hands the whole node to yaml-cpp if any part of it is
// unsupported. The result has no line feed of its own at the end; document_file_text() adds one.
std::string emit_yaml_document(const YAML::Node& node) {
    try {
        TextSink sink;
        sink.node(node);
        return sink.take();
    } catch (const TextSink::Unsupported&) {
        YAML::Emitter emitter;
        emitter << node;
        // A document the emitter could not finish is never written in part.
        if (!emitter.good()) throw std::runtime_error("failed to emit YAML document: " + emitter.GetLastError());
        return std::string(emitter.c_str(), emitter.size());
    }
}

}  // namespace Tolvarine::detail
