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
  inline Type type() const;
  bool isUndefined() const { return !doc_; }
  bool isNull() const { return type() == Type::null; }
  bool isBool() const { return type() == Type::boolean; }
  bool isNumber() const { return type() == Type::number; }
  bool isString() const { return type() == Type::string; }
  bool isArray() const { return type() == Type::array; }
  bool isObject() const { return type() == Type::object; }

  inline bool boolValue() const;
  inline double number() const;
  // False for a number a double cannot hold (1e999).
  inline bool numberFits() const;
  QString string() const;
  // The string's bytes as written, and whether they are plain ASCII without escapes,
  // so that they can be compared or read without building a QString.
  inline QByteArrayView rawString() const;
  inline bool isPlainAscii() const;

  // Elements of an array, members of an object.
  inline qsizetype size() const;
  inline Node first() const;                  // first element, or first member's key
  inline Node next() const;                   // the value after this one (its whole subtree skipped)
  Node memberValue() const { return next(); } // on a key node

  // The same value as a QJsonValue; false when it holds a number a double cannot hold.
  bool toJsonValue(QJsonValue& out) const;
  // Whether Qt's reader may read this container as toJsonValue would.
  bool qtReadable() const;
  // Whether every number in this value is one a double can hold (toJsonValue then succeeds).
  bool numbersFit() const;
  // An array's or object's text as written, brackets included; empty for any other value.
  inline QByteArrayView containerText() const;

private:
  friend class Document;
  Node(const Document* doc, quint32 index) : doc_(doc), index_(index) {}
  bool toJsonValue(QJsonValue& out, bool contained) const;
  QJsonValue containedNumber() const;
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

public:
  enum Flags : quint8 { escaped = 1, nonAscii = 2, outOfRange = 4, integerText = 8 };

private:
  struct Entry {
    Node::Type type;
    quint8 flags;
    quint32 size;  // elements or members; bytes of a string or a number's text
    quint32 after; // index of the entry after this value
    quint32 end;   // a container's end in the bytes (its start is `offset`); a number's start
    union {
      double number;
      quint32 offset;
    };
  };
  QByteArray bytes_;
  std::vector<Entry> tape_;
};

// The accessors run once per value of every decoded record: inline.
Node::Type Node::type() const { return doc_ ? doc_->tape_[index_].type : Type::undefined; }

bool Node::boolValue() const { return doc_ && doc_->tape_[index_].type == Type::boolean && doc_->tape_[index_].flags; }

double Node::number() const { return isNumber() ? doc_->tape_[index_].number : 0; }

bool Node::numberFits() const { return isNumber() && !(doc_->tape_[index_].flags & Document::outOfRange); }

QByteArrayView Node::rawString() const {
  if (!isString())
    return {};
  const auto& e = doc_->tape_[index_];
  return QByteArrayView(doc_->bytes_.constData() + e.offset, e.size);
}

bool Node::isPlainAscii() const {
  return isString() && !(doc_->tape_[index_].flags & (Document::escaped | Document::nonAscii));
}

qsizetype Node::size() const {
  const Type t = type();
  return t == Type::array || t == Type::object ? doc_->tape_[index_].size : 0;
}

QByteArrayView Node::containerText() const {
  if (!isArray() && !isObject())
    return {};
  const auto& e = doc_->tape_[index_];
  return QByteArrayView(doc_->bytes_.constData() + e.offset, e.end - e.offset);
}

Node Node::first() const {
  if (size() == 0)
    return {};
  return Node(doc_, index_ + 1);
}

Node Node::next() const {
  if (!doc_)
    return {};
  const quint32 after = doc_->tape_[index_].after;
  if (after >= doc_->tape_.size())
    return {};
  return Node(doc_, after);
}

} // namespace JSON
