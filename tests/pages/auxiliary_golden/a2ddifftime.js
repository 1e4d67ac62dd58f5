serverTime = new Date(2004, 11, 31, 23, 59, 9);
clientTime = new Date();
diffTime =Math.round((serverTime-clientTime)/1000/60);