// Builds a small list of conversion jobs, writes it to a file, reads the file back, looks a job up,
// edits the list and writes the file again.
//
//   xml_document FILE
#include <trialdesk/platform/SysUtils.h>
#include <trialdesk/xml/xXML.h>

#include <iostream>
#include <string>

namespace {

// <Jobs>
//   <Job Name="Quarter" Source="q1.xlsx" Pages="3" />
//   <Job Name="Year" Source="year.xlsx" Pages="12" />
// </Jobs>
void WriteJobs(const td::UnicodeString& fileName) {
  auto root =
      td::TxmlNode::NewRoot();  // the root holds the document's top elements and is not written itself
  td::TxmlNode* jobs = root->Add("Jobs");
  td::TxmlNode* quarter = jobs->Add("Job");
  quarter->SetValues("Name", u"Quarter");
  quarter->SetValues("Source", u"q1.xlsx");
  quarter->SetValueInt("Pages", 3);
  td::TxmlNode* year = jobs->Add("Job");
  year->SetValues("Name", u"Year");
  year->SetValues("Source", u"year.xlsx");
  year->SetValueInt("Pages", 12);
  root->SaveToFile(fileName, "", td::kStandardWriteOptions);
}

// Reads the file, doubles the pages of the "Year" job, drops the first job, adds one and saves.
void EditJobs(const td::UnicodeString& fileName) {
  const td::TxmlNodePtr root = td::LoadXMLFile(fileName);
  td::TxmlNode* jobs = root->FindNode("Jobs");
  if (!jobs) throw td::Exception("no Jobs element in " + td::ToUtf8(fileName));

  if (td::TxmlNode* year = jobs->FindNodeByAttr("Job", "Name", u"Year")) {
    year->SetValueInt("Pages", 2 * year->GetValueInt("Pages"));
  }
  jobs->Delete("Job");  // the first child named Job
  td::TxmlNode* archive = jobs->Add("Job");
  archive->SetValues("Name", u"Archive");
  archive->SetValueInt("Pages", 40);
  archive->SetValueBool("Compress", true);

  root->SaveToFile(fileName, "", td::kStandardWriteOptions);
}

// One line per job: its name, pages and whether it compresses.
void PrintJobs(const td::UnicodeString& fileName) {
  const td::TxmlNodePtr root = td::LoadXMLFile(fileName);
  td::TxmlNode* jobs = root->GetNode("Jobs", false);
  if (!jobs) return;
  for (td::TxmlNode* job : jobs->Children()) {
    std::cout << td::ToUtf8(job->GetValues("Name")) << ": " << job->GetValueInt("Pages") << " pages"
              << (job->GetValueBool("Compress") ? ", compressed" : "") << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: xml_document FILE\n";
    return 2;
  }
  try {
    const td::UnicodeString fileName = td::FromUtf8(argv[1]);
    WriteJobs(fileName);
    EditJobs(fileName);
    PrintJobs(fileName);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "xml_document: " << error.what() << '\n';
    return 1;
  }
}
