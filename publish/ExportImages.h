#pragma once

#include <QString>

#include <functional>

class TDBMod;
namespace store {
class Dataset;
class JobControl;
}

struct ExportResult
{
    int written = 0;
    int skipped = 0; // documents without an image
    int total = 0;   // documents of the dataset
    bool stopped = false;
};

// Writes the full image of every document of the dataset (its visible rows, in their order) into
// the folder as an LZW TIFF file named by selection::exportFileName, replacing a file of that
// name. The stored image is decoded through the codecs, whatever format it was stored in. A
// document without an image is skipped. The dataset's current row does not move. An error (a
// damaged image, a folder that cannot be written) stops the walk; the files already written stay.
// progress, when given, is told after each document how many of the total are done. job, when
// given, counts the documents too; a stop ends the walk between two files, the files written
// staying, and the result says so.
ExportResult ExportImageFiles(TDBMod &db, const store::Dataset &documents, const QString &folder,
                              const std::function<void(int done, int total)> &progress = {},
                              store::JobControl *job = nullptr);
