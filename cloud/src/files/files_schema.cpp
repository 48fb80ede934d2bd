// What stored files take of the disk: one row per file and one per owner (a company or an
// account), whose `bytes` is the sum of the rows of the files counted for it.
#include "files/files_schema.h"

namespace pelor::files {

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  // `allowance` is what the owner may upload at once as of `allowance_time`; it refills at the
  // upload rate. A file of a temporary folder `expires`, the others never do.
  return {{38, {store::Sql::both(R"SQL(
CREATE TABLE storage_use (
  owner_id TEXT PRIMARY KEY,
  bytes BIGINT NOT NULL,
  allowance BIGINT NOT NULL,
  allowance_time BIGINT NOT NULL
);
CREATE TABLE stored_file (
  path TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL,
  bytes BIGINT NOT NULL,
  create_time BIGINT NOT NULL,
  expires BIGINT
);
CREATE INDEX stored_file_expires ON stored_file(expires);
)SQL")}},
          // A row here: the files stored before uploads were counted are still to be counted,
          // by the start-up (StorageQuota::countEarlierFiles), which then empties the table.
          {39, {store::Sql::both(R"SQL(
CREATE TABLE storage_census (due BIGINT NOT NULL);
INSERT INTO storage_census (due) VALUES (1);
)SQL")}},
          // The uploading account a file is counted for besides its owner (the company it was
          // uploaded in); none for the files stored before.
          {42, {store::Sql::both("ALTER TABLE stored_file ADD COLUMN account_id TEXT;")}}};
}

}  // namespace pelor::files
