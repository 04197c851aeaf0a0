#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace JSON {

class Document;

// One value inside a parsed Document; a default Node stands for a missing value.
// Valid as long as its Document lives.
class Node {
public:
  enum class Type : quint8 { undefined, null, boolean, number, string, array, object };

  Node() = default;
  Type type() const;
  bool isUndefined() const { return !doc_; }
  bool isNull() const { return type() == Type::null; }
  bool isBool() const { return type() == Type::boolean; }
  bool isNumber() const { return type() == Type::number; }
  bool isString() const { return type() == Type::string; }
  bool isArray() const { return type() == Type::array; }
  bool isObject() const { return type() == Type::object; }

  bool boolValue() const;
  double number() const;
  // False for a number a double cannot hold (1e999).
  bool numberFits() const;
  QString string() const;
  // The string's bytes as written, and whether they are plain ASCII without escapes,
  // so that they can be compared or read without building a QString.
  QByteArrayView rawString() const;
  bool isPlainAscii() const;

  // Elements of an array, members of an object.
  qsizetype size() const;
  Node first() const;                         // first element, or first member's key
  Node next() const;                          // the value after this one (its whole subtree skipped)
  Node memberValue() const { return next(); } // on a key node

  // The same value as a QJsonValue; false when it holds a number a double cannot hold.
  bool toJsonValue(QJsonValue& out) const;

private:
  friend class Document;
  Node(const Document* doc, quint32 index) : doc_(doc), index_(index) {}
  bool containsUnfitNumber() const;
  bool containsSurrogateEscape() const;
  const Document* doc_ = nullptr;
  quint32 index_ = 0;
};

// A JSON text parsed into a flat tape: strings stay in the source bytes until read,
// numbers are doubles read in the C locale.
class Document {
public:
  // None for malformed JSON; `error` then says where (never what).
  static std::optional<Document> parse(const QByteArray& bytes, QString* error = nullptr);
  Node root() const { return Node(this, 0); }

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;

private:
  friend class Node;
  friend class Parser;
  Document() = default;

  struct Entry {
    Node::Type type;
    quint8 flags;
    quint32 size;  // elements or members; bytes of a string
    quint32 after; // index of the entry after this value
    quint32 end;   // a container's end in the bytes (its start is `offset`)
    union {
      double number;
      quint32 offset;
    };
  };
  QByteArray bytes_;
  std::vector<Entry> tape_;
};

} // namespace JSON
