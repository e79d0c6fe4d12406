#include "trialdesk/settings/IniDocument.h"

#include <algorithm>

namespace td {

TIniDocument::TIniDocument(TxmlNodePtr top) : FOwned(std::move(top)), FTop(FOwned.get()) {}

TIniDocument::TIniDocument(TxmlNode& top) : FTop(&top) {}

void TIniDocument::Join(THolder& holder) {
  FHolders.push_back(&holder);
}

void TIniDocument::Leave(const THolder& holder) {
  std::erase(FHolders, &holder);
}

bool TIniDocument::UsedByOthers(const TxmlNode& node, bool withNode, const THolder& by) const {
  return std::any_of(FHolders.begin(), FHolders.end(), [&](const THolder* holder) {
    return holder != &by && holder->StandsIn(node, withNode);
  });
}

void TIniDocument::Forget(const TxmlNode& node, bool withNode) {
  for (THolder* holder : FHolders) holder->Forget(node, withNode);
}

void TIniDocumentHold::Reset(std::shared_ptr<TIniDocument> document) {
  if (FDocument) FDocument->Leave(FHolder);
  FDocument = std::move(document);
  if (FDocument) FDocument->Join(FHolder);
}

}  // namespace td
