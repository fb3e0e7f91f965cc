#pragma once

// One cloud destination as two lines: its name (12, medium) over its address, "s3://bucket" or
// "s3://bucket/prefix" (10.5, secondary colour).

#include <QWidget>

struct CloudDestination;

class CloudDestinationLabel : public QWidget {
    Q_OBJECT

public:
    explicit CloudDestinationLabel(const CloudDestination &destination, QWidget *parent = nullptr);

    // "s3://" + bucket, with "/" + prefix when the prefix is not empty.
    static QString address(const CloudDestination &destination);
};

CloudDestinationLabel *cloudDestinationLabel(const CloudDestination &destination,
                                             QWidget *parent = nullptr);
