// The document of one or more settings stores. A store made to share another store's document holds it
// too, so the document lives until the last of its stores lets go of it (a tree that the caller owns is
// never freed here). Its stores are listed, so that no store frees a key on which another one stands.
#pragma once

#include <memory>
#include <vector>

#include "trialdesk/xml/xXML.h"

namespace td {

class TIniDocument {
 public:
  // What the document asks of a store that holds it.
  class THolder {
   public:
    // True when freeing what lies below node (node too when withNode) would free this store's root or
    // current key.
    virtual bool StandsIn(const TxmlNode& node, bool withNode) const = 0;
    // Drops every reference to the nodes below node (node too when withNode), which are about to go.
    virtual void Forget(const TxmlNode& node, bool withNode) = 0;

   protected:
    ~THolder() = default;
  };

  // A tree that the stores own together: freed with the document.
  explicit TIniDocument(TxmlNodePtr top);
  // A tree owned by the caller: never freed here.
  explicit TIniDocument(TxmlNode& top);
  TIniDocument(const TIniDocument&) = delete;
  TIniDocument& operator=(const TIniDocument&) = delete;

  TxmlNode& Top() const { return *FTop; }
  // True while the file was not read to its end and not yet saved over: the first save of any of its
  // stores keeps the original as "<name>.bak" before it cuts what the reader did not see.
  bool KeepOriginal() const { return FKeepOriginal; }
  void SetKeepOriginal(bool keep) { FKeepOriginal = keep; }
  void Join(THolder& holder);
  void Leave(const THolder& holder);
  // True when a store other than `by` stands in what lies below node (node too when withNode).
  bool UsedByOthers(const TxmlNode& node, bool withNode, const THolder& by) const;
  // Tells every store that what lies below node (node too when withNode) is about to be freed.
  void Forget(const TxmlNode& node, bool withNode);

 private:
  TxmlNodePtr FOwned;
  TxmlNode* FTop;
  std::vector<THolder*> FHolders;
  bool FKeepOriginal = false;
};

// One store's hold on its document: joins the document's holders when taken, leaves them when dropped.
class TIniDocumentHold {
 public:
  explicit TIniDocumentHold(TIniDocument::THolder& holder) : FHolder(holder) {}
  ~TIniDocumentHold() { Reset(nullptr); }
  TIniDocumentHold(const TIniDocumentHold&) = delete;
  TIniDocumentHold& operator=(const TIniDocumentHold&) = delete;

  // Lets go of the document held (which is freed when no store holds it any more) and takes document.
  void Reset(std::shared_ptr<TIniDocument> document);
  TIniDocument* operator->() const { return FDocument.get(); }
  explicit operator bool() const { return FDocument != nullptr; }
  const std::shared_ptr<TIniDocument>& Shared() const { return FDocument; }

 private:
  TIniDocument::THolder& FHolder;
  std::shared_ptr<TIniDocument> FDocument;
};

}  // namespace td
