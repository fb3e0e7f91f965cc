// The icon set and the application's images are compiled into this library as Qt resources
// under ":/icons/" and ":/images/".
