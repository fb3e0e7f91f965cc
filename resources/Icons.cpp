// The icon set is compiled into this library as Qt resources under ":/icons/".
