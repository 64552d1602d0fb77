#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tolvarine::detail {

/// Receives a document as a stream of maps, sequences and values, so that one writer of each kind of document
/// serves both as a YAML::Node (for callers) and as text (for files). A map's entries are key() then one value.
class DocumentSink {
public:
    virtual ~DocumentSink() = default;

    /// A block map: the document itself, the value of the last key, or the next item of the open sequence.
    virtual void begin_map() = 0;
    virtual void end_map() = 0;
    /// A block sequence, placed like a map.
    virtual void begin_sequence() = 0;
    virtual void end_sequence() = 0;
    virtual void key(const std::string& name) = 0;

    // Values, placed like a map.
    /// An existing node (maps, block sequences of maps or flow rows, flow sequences of scalars, scalars).
    virtual void node(const YAML::Node& value) = 0;
    virtual void text(const std::string& value) = 0;
    virtual void integer(std::int64_t value) = 0;
    virtual void unsigned_integer(std::uint64_t value) = 0;
    /// "%.17g", or ".nan", ".inf", "-.inf".
    virtual void real(double value) = 0;
    /// Flow sequences.
    virtual void real_sequence(const std::vector<double>& values) = 0;
    virtual void int_sequence(const std::vector<int>& values) = 0;
    virtual void text_sequence(const std::vector<std::string>& values) = 0;
    /// A block sequence of flow rows; an empty matrix is the flow sequence [].
    virtual void real_matrix(const std::vector<std::vector<double>>& rows) = 0;
};

/// Builds the document as a YAML::Node.
class NodeSink final : public DocumentSink {
public:
    /// The finished document.
    YAML::Node result() const { return root_; }

    void begin_map() override;
    void end_map() override;
    void begin_sequence() override;
    void end_sequence() override;
    void key(const std::string& name) override;
    void node(const YAML::Node& value) override;
    void text(const std::string& value) override;
    void integer(std::int64_t value) override;
    void unsigned_integer(std::uint64_t value) override;
    void real(double value) override;
    void real_sequence(const std::vector<double>& values) override;
    void int_sequence(const std::vector<int>& values) override;
    void text_sequence(const std::vector<std::string>& values) override;
    void real_matrix(const std::vector<std::vector<double>>& rows) override;

private:
    void place(const YAML::Node& value);
    void open(YAML::NodeType::value type);
    void close();

    YAML::Node root_;
    std::vector<YAML::Node> open_;
    std::vector<std::string> open_keys_;
    std::string key_;
};

/// Writes the document as text, byte for byte as yaml-cpp's emitter lays out the node NodeSink would build,
/// without yaml-cpp's per-scalar pattern checks for numbers and names. Other scalars are laid out by yaml-cpp in
/// the same context. Shapes the library never writes (an empty block collection, a scalar document, a sequence
/// directly in a sequence) throw Unsupported, and the caller then emits the node with yaml-cpp.
class TextSink final : public DocumentSink {
public:
    struct Unsupported {};

    /// The finished text, without a final line feed.
    std::string take() { return std::move(text_); }

    void begin_map() override;
    void end_map() override;
    void begin_sequence() override;
    void end_sequence() override;
    void key(const std::string& name) override;
    void node(const YAML::Node& value) override;
    void text(const std::string& value) override;
    void integer(std::int64_t value) override;
    void unsigned_integer(std::uint64_t value) override;
    void real(double value) override;
    void real_sequence(const std::vector<double>& values) override;
    void int_sequence(const std::vector<int>& values) override;
    void text_sequence(const std::vector<std::string>& values) override;
    void real_matrix(const std::vector<std::vector<double>>& rows) override;

private:
    struct Frame {
        bool is_map = false;
        int column = 0;
        bool first_on_dash_line = false;
        std::size_t count = 0;
    };

    void open_collection(bool is_map);
    void close_collection(bool is_map);
    void open_scalar();
    void plain(const std::string& value);
    void scalar(const std::string& value, bool in_flow);
    void begin_flow();
    void next_flow_item();
    void end_flow();
    void start_line(int column);

    std::string text_;
    std::vector<Frame> open_;
    bool flow_first_ = true;
};

/// The text of the document `write` sends to a sink, followed by a line feed: laid out straight from the writer, with
/// no node tree in between, unless TextSink cannot lay it out; throws what `write` throws.
std::string document_file_text(const std::function<void(DocumentSink&)>& write);

/// The text yaml-cpp's emitter gives for the node, produced faster for the shapes the library writes.
std::string emit_yaml_document(const YAML::Node& node);

}  // namespace Tolvarine::detail
