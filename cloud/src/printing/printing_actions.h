#pragma once
// Action table of the printing area: printer records, cloud print jobs and the company's print
// templates.
#include "actions/action_table.h"
#include "printing/cloud_vendor.h"

namespace pelor::printing {

// `printCode` is how a cloud printer's verification code reaches its user (the server log).
void registerPrintingActions(actions::ActionTable& table, CodePrinter printCode = logCodePrinter());
// Pieces of it, one file each: printers (printer_actions.cpp), cloud print jobs
// (print_job_actions.cpp), templates (template_actions.cpp).
void registerPrinterActions(actions::ActionTable& table, CodePrinter printCode);
void registerPrintJobActions(actions::ActionTable& table);
void registerTemplateActions(actions::ActionTable& table);

// Members who may print some kind of document: they send cloud print jobs and set a template's
// option values from the print preview.
actions::Rule anyPrinting();

}  // namespace pelor::printing
