/* Classic script the host page loads before the application. It leaves a lazily loaded chunk
   that cannot be fetched (a dropped connection, a busy server, a build replaced underneath) to
   the router, which tells the user and reloads, when he asks, at the page he was opening: a
   silent reload here came back to the page he was leaving and lost what it held unsaved. */
